#pragma once
// The debug writer that the frame link feeds with its traces. It discards everything.

#include <string>

void DebugInit();
void DebugWrite(const std::string& Text);
void DebugWriteLn(const std::string& Text);
