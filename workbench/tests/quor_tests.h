// The workbench's QtTest suites, run one after another by tests/main_qttest.cpp.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quor_tests {

/// Each suite file registers a maker of its test object.
std::vector<std::function<std::unique_ptr<QObject>()>>& suites();

/// Empties the remembered settings (kept in a temporary folder for the whole run,
/// never in the user's configuration).
void ForgetSettings();
/// The temporary folder the settings are kept in during the tests.
QString SettingsFolder();

struct Register {
  explicit Register(std::function<std::unique_ptr<QObject>()> make) { suites().push_back(std::move(make)); }
};

}  // namespace quor_tests
