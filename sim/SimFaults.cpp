/*
 * Maps each fault kind to its command-line name by position. FaultKindNames holds one name per
 * enumerator, in the order of the enumeration. FaultKindByName turns a name back into a kind
 * through its index in that list, so the two stay correct only while the list and the enumeration
 * keep the same order.
 */
#include "sim/SimFaults.h"

namespace sim {

const std::vector<std::string>& FaultKindNames() {
  // A function-local static, so the list is built once, on the first call, and every caller gets
  // the same object.
  static const std::vector<std::string> Names = {"silence",          "noise-before-preambles",
                                                 "noise-only",       "single-preamble",
                                                 "only-preambles",   "cut-after-byte-count",
                                                 "wrong-checksum",   "trailing-bytes",
                                                 "comm-error",       "field-device-status",
                                                 "response-code",    "short-answer",
                                                 "wrong-byte-count", "nan-float",
                                                 "wrong-echo",       "impossible-date",
                                                 "slow-answer",      "late-answer",
                                                 "missing-status",   "patch-payload",
                                                 "paused-answer"};
  // Compilation fails if the last enumerator is no longer 20, which forces this list to be checked
  // whenever a kind is added.
  static_assert(static_cast<int>(FaultKind::PausedAnswer) == 20, "one name a kind");
  return Names;
}

bool FaultKindByName(const std::string& Name, FaultKind& Kind) {
  const std::vector<std::string>& Names = FaultKindNames();
  // Linear search with an exact, case-sensitive comparison; on failure Kind is left as the caller
  // passed it.
  for (size_t I = 0; I < Names.size(); ++I)
    if (Names[I] == Name) {
      // The index is the enumerator value, e.g. "wrong-checksum" at index 6 gives
      // FaultKind::WrongChecksum.
      Kind = static_cast<FaultKind>(I);
      return true;
    }
  return false;
}

}  // namespace sim
