#pragma once
// The application object of the map tests (the page test makes it with the
// attribute the web engine needs) and helpers shared by them.

#include <QString>
#include <functional>

namespace maptest {

// A folder below $ORVANE_TEST_TMP (or the system temp folder), created empty.
QString TempDir(const QString& name);
// $ORVANE_ARTIFACTS, created; a temporary folder when unset.
QString ArtifactsDir();
// Runs the event loop until the condition holds or the time runs out;
// returns the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs);

}  // namespace maptest
