// SPDX-License-Identifier: GPL-3.0-or-later
// What GoogleTest prints of the suite's values when a check fails: a QString as its text instead
// of its bytes, and a row of a test table by its name. Every test is compiled with this header
// (orvald_add_gtest); a file whose table rows should print by name says
// `using testing_support::PrintTo;` in the namespace that declares them.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <concepts>
#include <ostream>
#include <string>
#include <type_traits>

// Qt's types live in the global namespace, where GoogleTest's lookup finds these.
inline void PrintTo(QStringView text, std::ostream* os) {
  *os << '"' << text.toUtf8().toStdString() << '"';
}
inline void PrintTo(const QString& text, std::ostream* os) {
  PrintTo(QStringView(text), os);
}

namespace testing_support {

// A row of a test table: a struct whose first field names it (the name CTest shows too).
template <typename Row>
concept NamedRow = std::is_class_v<Row> && requires(const Row& row) {
  std::string(row.name);
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

}  // namespace testing_support
