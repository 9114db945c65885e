// The application folder: a writable per-user folder ($QUOR_HOME, or the app
// data location) seeded with the shipped Examples folder on first start.
#pragma once

#include <QString>

namespace quor {

/// Makes the application folder ready and returns it. A missing Examples folder
/// is copied from the shipped one; existing files are never overwritten.
QString PrepareApplicationFolder();
/// Copies the folder tree `from` into `to`, keeping files that already exist there.
bool CopyTreeKeeping(const QString& from, const QString& to);
/// The shipped Examples folder: beside the program, in ../share/quor, or in the source tree.
QString ShippedExamplesFolder();

}  // namespace quor
