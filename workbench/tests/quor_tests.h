// The workbench's QtTest suites, run one after another by tests/main_qttest.cpp.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quor_tests {

/// Each suite file registers a maker of its test object.
std::vector<std::function<std::unique_ptr<QObject>()>>& suites();

struct Register {
  explicit Register(std::function<std::unique_ptr<QObject>()> make) { suites().push_back(std::move(make)); }
};

}  // namespace quor_tests
