#pragma once
// The tiny sample plant the register suites run the real program on: generated once per
// process for a seed and a day, with the Kavim.ini that points the program at it (and at the
// plant's ERP folder).

#include <QDate>
#include <QString>
#include <QTemporaryDir>

namespace kavim::test {

struct RegisterPlant {
    QTemporaryDir dir;
    QString error; // not empty: the plant could not be made
};

// The plant of (seed, today); the same arguments give the same object for the whole process.
RegisterPlant &registerPlant(int seed, const QDate &today);

} // namespace kavim::test
