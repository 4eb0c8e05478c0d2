#pragma once

// Collects the texts of the snack bars shown while it lives, for tests of screens that report
// through snack bars (window tests and state tests alike).
//
//     SnackBarSpy snackBars;
//     state.doSomething();
//     QCOMPARE(snackBars.texts, QStringList{"Backed up"});

#include "uis/components/snack_bars.h"

#include <QObject>
#include <QStringList>

struct SnackBarSpy {
    QStringList texts;

    SnackBarSpy()
        : _connection(QObject::connect(&SnackBars::instance(), &SnackBars::shown,
                                       [this](const QString &text) { texts << text; })) {}
    ~SnackBarSpy() { QObject::disconnect(_connection); }
    SnackBarSpy(const SnackBarSpy &) = delete;
    SnackBarSpy &operator=(const SnackBarSpy &) = delete;

    // The last text shown, or an empty one.
    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }

private:
    QMetaObject::Connection _connection;
};
