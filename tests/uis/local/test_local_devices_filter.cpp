/*
 * Puts a few cameras into the list model of a LocalDevicesContentState, sets the find text and
 * checks what the state derives from both: the filtered rows, the no-match flag and the summary
 * line. Rows go in through model() and are read back through shownModel(), so a test sees the
 * filter's effect and can still confirm that the full list is untouched. Whether the user is
 * signed in lives outside the state object, in a shared CommonState, which init() sets back before
 * each test.
 */
#include "l10n/app_localizations.h"
#include "ui_test_support.h"
#include "uis/app/app_states.h"
#include "uis/local/local_devices_content.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The find field of the Local tab narrows the shown rows; the list behind it, and its order, stay.
namespace {
// The mark is a plain number here, so callers cast the Mark enum; rows whose registration does not
// matter leave it at 0.
LocalDevicesModel::Row row(const QString &ip, const QString &name, const QString &model,
                           const QString &serial, int mark = 0) {
    return {Device{ip, name, model, serial}, QString(), mark, QStringLiteral("tip")};
}

// Reads the addresses through the model's data(), in row order, so one comparison covers both
// which cameras are shown and where.
QStringList shown(const LocalDevicesFilter &filter) {
    QStringList addresses;
    for (int i = 0; i < filter.rowCount(); ++i)
        addresses << filter.index(i, 0).data(LocalDevicesModel::IpAddressRole).toString();
    return addresses;
}

// Shared by all tests in the program: a sign-in left on would change the summary of states made
// later.
CommonState &common() {
    return AppStates::commonStateProvider();
}
} // namespace

class TestLocalDevicesFilter : public QObject {
    Q_OBJECT

    // A small site, inserted out of order: the list shows it by address.
    static void fill(LocalDevicesModel &model) {
        using Mark = LocalDevicesContentState::Mark;
        // Two of the four cameras are registered, which is where the 2 in the expected summaries
        // comes from.
        model.insert(row("192.168.1.100", "Warehouse", "NC-200", "AB100", int(Mark::Registered)));
        model.insert(row("192.168.1.3", "Front door", "NC-100", "XY003", int(Mark::Unregistered)));
        model.insert(row("192.168.1.20", "Back door", "NC-200", "AB020", int(Mark::Registered)));
        model.insert(row("10.0.0.5", "Lobby", "PT-900", "ZZ005", int(Mark::Unregistered)));
    }

private slots:
    void init() {
        AppLocalizations::setCurrent(QStringLiteral("en"));
        common().setLoggedIn(false);
    }

    void find_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");

        // Addresses sort by number, not as text: .3 comes before .20 and .100, whereas a text sort
        // would put .100 first.
        const QStringList all{"10.0.0.5", "192.168.1.3", "192.168.1.20", "192.168.1.100"};
        QTest::newRow("empty: everything") << "" << all;
        QTest::newRow("whole address") << "192.168.1.20" << QStringList{"192.168.1.20"};
        QTest::newRow("part of addresses, in address order")
            << "192.168.1.1" << QStringList{"192.168.1.100"};
        QTest::newRow("address prefix") << "192." << all.mid(1);
        QTest::newRow("part of a name") << "door" << QStringList{"192.168.1.3", "192.168.1.20"};
        QTest::newRow("name, other case") << "LOBBY" << QStringList{"10.0.0.5"};
        // Blanks inside the text count; those at the ends, as in the next row, are cut off.
        QTest::newRow("name with its blank") << "front d" << QStringList{"192.168.1.3"};
        QTest::newRow("blanks around are ignored") << "  ware  " << QStringList{"192.168.1.100"};
        QTest::newRow("serial number") << "ab020" << QStringList{"192.168.1.20"};
        QTest::newRow("part of serial numbers")
            << "AB" << QStringList{"192.168.1.20", "192.168.1.100"};
        QTest::newRow("model") << "NC-200" << QStringList{"192.168.1.20", "192.168.1.100"};
        QTest::newRow("model, one") << "pt-9" << QStringList{"10.0.0.5"};
        QTest::newRow("nothing found") << "camera 42" << QStringList{};
        // Nothing is left once the blanks are cut off, so this behaves like an empty field and not
        // like a failed search.
        QTest::newRow("only blanks: everything") << "   " << all;
    }

    void find() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        LocalDevicesContentState state;
        // Attached before any row exists, so it watches the filling and each filter change, and
        // reports inconsistent model signals as test failures.
        QAbstractItemModelTester tester(state.shownModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(*state.model());
        state.setFilterText(text);
        // The fetched variable hides the function of the same name, hence the leading colons.
        QCOMPARE(::shown(*state.shownModel()), shown);
        QCOMPARE(state.shownModel()->count(), shown.size());
        QCOMPARE(state.noMatch(), shown.isEmpty());
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(state.shownModel()->deviceAt(i).value<Device>().ipAddress, shown.at(i));
        // One past the last shown row must give an invalid value, not a camera the filter hides.
        // When nothing is found this asks for row 0.
        QVERIFY(!state.shownModel()->deviceAt(int(shown.size())).isValid());
        // The list behind the field keeps every camera, in its order.
        QCOMPARE(state.model()->count(), 4);

        // Cleared: every camera again.
        state.setFilterText(QString());
        QCOMPARE(::shown(*state.shownModel()).size(), 4);
        QVERIFY(!state.noMatch());
    }

    // Cameras that answer while the field holds a text are shown when they match, at their place;
    // typing never resets the view (it only removes and inserts rows).
    void rowsArrivingWhileFiltered() {
        LocalDevicesContentState state;
        QAbstractItemModelTester tester(state.shownModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(*state.model());
        // Created after the filling, so it counts resets caused by the typing and the late
        // arrivals alone.
        QSignalSpy reset(state.shownModel(), &QAbstractItemModel::modelReset);
        state.setFilterText(QStringLiteral("door"));
        // This one matches and belongs between .3 and .20; the garage after it does not match and
        // must stay hidden until the text changes.
        state.model()->insert(row("192.168.1.10", "Side door", "NC-100", "XY010"));
        state.model()->insert(row("192.168.1.11", "Garage", "NC-100", "XY011"));
        QCOMPARE(shown(*state.shownModel()),
                 (QStringList{"192.168.1.3", "192.168.1.10", "192.168.1.20"}));
        // Shortens the text, then swaps it for one that fits the garage alone: the three doors
        // have to go and a hidden row has to appear, all without a reset.
        state.setFilterText(QStringLiteral("doo"));
        state.setFilterText(QStringLiteral("g"));
        QCOMPARE(shown(*state.shownModel()), (QStringList{"192.168.1.11"}));
        QCOMPARE(reset.size(), 0);
    }

    // The count above the list: found, registered while signed in, shown while finding; both
    // languages.
    void summary_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("summary");

        QTest::newRow("en, signed out") << "en" << false << ""
                                        << "4 cameras found";
        // The registered part appears only while signed in, and the shown part only while the
        // field holds a text.
        QTest::newRow("en, signed in") << "en" << true << ""
                                       << "4 cameras found, 2 registered";
        QTest::newRow("en, finding") << "en" << true << "door"
                                     << "4 cameras found, 2 registered, 2 shown";
        QTest::newRow("en, nothing found") << "en" << false << "zzz9"
                                           << "4 cameras found, 0 shown";
        QTest::newRow("ja, signed out") << "ja" << false << ""
                                        << "4台のカメラが見つかりました";
        // Three of the four models contain NC; the PT-900 drops out, which gives the 3 at the end.
        QTest::newRow("ja, finding") << "ja" << true << "NC"
                                     << "4台のカメラが見つかりました, 登録済 2台, 3台を表示";
    }

    void summary() {
        QFETCH(QString, language);
        QFETCH(bool, signedIn);
        QFETCH(QString, text);
        AppLocalizations::setCurrent(language);
        common().setLoggedIn(signedIn);
        LocalDevicesContentState state;
        fill(*state.model());
        // Connected after the filling, so the signals it records come from setting the text and
        // not from the inserted rows.
        QSignalSpy changed(&state, &LocalDevicesContentState::summaryChanged);
        state.setFilterText(text);
        // QTEST fetches the expected value from the named column itself, so no QFETCH is needed
        // for it.
        QTEST(state.summary(), "summary");
        // Counts the whole list, signed in or not: "door" shows just one registered camera, yet
        // the count stays 2.
        QCOMPARE(state.registeredCount(), 2);
        // An empty text leaves the filter as it was, so a change signal is required only for the
        // other rows.
        if (!text.isEmpty())
            QVERIFY(!changed.isEmpty());
        // A failed check above returns before this line; init() then does the reset for the next
        // row.
        common().setLoggedIn(false);
    }

    void oneCameraAndNone() {
        LocalDevicesContentState state;
        QCOMPARE(state.summary(), QStringLiteral("0 cameras found"));
        state.setFilterText(QStringLiteral("x"));
        QVERIFY(!state.noMatch()); // an empty list is not a search that failed
        // Cleared before the insert, because the new camera has no x in it and the summary would
        // otherwise also count the shown rows.
        state.setFilterText(QString());
        state.model()->insert(row("10.0.0.1", "A", "M", "S"));
        QCOMPARE(state.summary(), QStringLiteral("1 camera found"));
    }
};

NIMBORA_UI_TEST_MAIN(TestLocalDevicesFilter)

#include "test_local_devices_filter.moc"
