/*
 * Every call here is a no-op; DebugWriteLn appends CRLF and forwards to DebugWrite.
 */
#include "hart/UDebugHelper.h"

void DebugInit() {}

void DebugWrite(const std::string&) {}

void DebugWriteLn(const std::string& Text) { DebugWrite(Text + "\r\n"); }
