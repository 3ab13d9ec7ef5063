#pragma once
// Puts a restored database file in place of the live one. The live file is first linked (or, on
// another file system, copied) to Livrexa.old, then the restored file is renamed over it: the
// database's path names the old database or the new one at every moment, so a process killed at
// any step leaves a database to start on.

#include <functional>
#include <string>

namespace livrexa::host {

// Steps of the swap, in order, for a caller that follows them (the tests stop a process at each).
enum class TSwapStep { OldRemoved, OldKept, Replaced };

// `database`: the live file (it may be missing: a first restore); `restored`: the new file beside
// it; `old`: where the live database is kept. Throws LivrexaError with the operator's message when
// the live database stays as it was (then `restored` is left for the caller to remove); `log`
// gets one entry per step done. `release` runs once the old copy is gone and before the live
// file is touched (the engine's connections let it go).
void SwapInRestoredDatabase(const std::string& database, const std::string& restored, const std::string& old,
                            const std::function<void(const std::string&)>& log,
                            const std::function<void()>& release = {},
                            const std::function<void(TSwapStep)>& reached = {});

}  // namespace livrexa::host
