/*
 * Checks the two-language text catalogue, the choice of a language, and the names that QML reads
 * from L10n. Catalogue rows become data rows of one test, where the helpers in the unnamed
 * namespace judge placeholders and script. For QML, l10nReadsOf() finds the names in a source text
 * and l10nHas() asks L10n's meta-object for them; the pair is first tried on small snippets, then
 * run over the source tree. The language in force is shared by the whole process, so the test that
 * switches it relies on cleanupTestCase() to put English back.
 */
#include "l10n/app_localizations.h"
#include "uis/components/l10n.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// Rows whose text is the same in both languages: language-independent words and values, and the
// network settings dialog, which shows its texts in Japanese whatever the language.
const QSet<QString> &sameInBothLanguages() {
    // catalogueRow() uses the set in both directions: a name listed here must have equal texts,
    // and a name not listed must have different ones, with Japanese script in the Japanese text.
    // Giving one of these rows a real translation therefore means taking its name out of the set.
    static const QSet<QString> names = {
        // application title, About box, separators, units, plain OK
        QStringLiteral("appTitle"),
        QStringLiteral("aboutLegalese"),
        QStringLiteral("labelValueSeparator"),
        QStringLiteral("listSeparator"),
        QStringLiteral("ok"),
        QStringLiteral("okTitleCase"),
        QStringLiteral("gigabyteSuffix"),
        // the back-up failure alert is English in both languages
        QStringLiteral("deviceInfoUnableToWrite"),
        // network settings dialog
        QStringLiteral("networkSettings"),
        QStringLiteral("networkSettingIntroduction"),
        QStringLiteral("ethernetSettingChoice"),
        QStringLiteral("wifiSettingChoice"),
        QStringLiteral("ethernetSettingHeading"),
        QStringLiteral("wifiSettingHeading"),
        QStringLiteral("applySetting"),
        QStringLiteral("wifiConnectionInformation"),
        QStringLiteral("linkStatus"),
        QStringLiteral("linkConnected"),
        QStringLiteral("linkDisconnected"),
        QStringLiteral("linkUnknown"),
        QStringLiteral("ssid"),
        QStringLiteral("networkIpAddress"),
        QStringLiteral("linkSubnetMask"),
        QStringLiteral("networkDefaultGateway"),
        QStringLiteral("signalStrength"),
        QStringLiteral("scanSsidLabel"),
        QStringLiteral("encryptionTypeLabel"),
        QStringLiteral("encryptionNone"),
        QStringLiteral("encryptionWep"),
        QStringLiteral("encryptionCcmp"),
        QStringLiteral("encryptionTkip"),
        QStringLiteral("encryptionCcmpTkip"),
        QStringLiteral("authenticationModeLabel"),
        QStringLiteral("authenticationOpen"),
        QStringLiteral("authenticationShared"),
        QStringLiteral("authenticationWpaPskWpa2Psk"),
        QStringLiteral("dhcpPrefix"),
        QStringLiteral("dhcpObtained"),
        QStringLiteral("dhcpDisabled"),
        QStringLiteral("networkNetmask"),
        QStringLiteral("networkSettingFinished"),
    };
    return names;
}

// One matching character is enough, so Japanese text may mix in Latin words, digits and
// placeholders. "キャンセル" passes on its first character, U+30AD; "OK %1" has none and fails.
bool hasJapaneseScript(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3040 && u <= 0x30FF)     // hiragana, katakana
               || (u >= 0x4E00 && u <= 0x9FFF)  // CJK ideographs
               || (u >= 0xFF00 && u <= 0xFFEF); // full-width forms
    });
}

// The placeholder numbers of a text, sorted, e.g. "%2 … %1" gives {1, 2}.
QList<int> placeholders(const QString &text) {
    // The digits are taken greedily, so "%12" is number 12 and not number 1 followed by a 2.
    static const QRegularExpression pattern(QStringLiteral("%(\\d+)"));
    QList<int> numbers;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        numbers.append(it.next().captured(1).toInt());
    // Sorting removes the word order, which may differ between the languages. Repeats are kept:
    // "%1 %1" gives {1, 1}, so comparing two lists also compares how often each value is used.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Every "L10n.name" a QML text reads, as "line: name"; comments (where a view shows how it is
// used) read nothing.
QStringList l10nReadsOf(QString qml) {
    // Matches a block comment, or "//" up to the end of its line when it stands at the start of
    // the text or after white space. The white space condition keeps the "//" of a URL, which
    // follows a colon, from hiding the rest of its line.
    static const QRegularExpression comment(
        QStringLiteral("/\\*[^*]*\\*+(?:[^/*][^*]*\\*+)*/|(?:^|(?<=\\s))//[^\\n]*"));
    // The iterator holds its own shared copy of the text, so writing into qml does not disturb the
    // matching. Each character is replaced by exactly one blank, so the offsets of later matches
    // still fit qml.
    for (auto it = comment.globalMatch(qml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Blanked in place, lines kept.
        for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i)
            if (qml.at(i) != QLatin1Char('\n'))
                qml[i] = QLatin1Char(' ');
    }
    // The word boundary rejects "myL10n.ok", and the required dot rejects "L10nTexts.ok". White
    // space, line breaks included, may stand on either side of the dot.
    static const QRegularExpression pattern(QStringLiteral("\\bL10n\\s*\\.\\s*([A-Za-z_]\\w*)"));
    QStringList reads;
    for (auto it = pattern.globalMatch(qml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int line = int(qml.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
        reads << QStringLiteral("%1: %2").arg(line).arg(match.captured(1));
    }
    return reads;
}

// Whether QML finds that name on L10n: a text of the catalogue, isJapanese or localeName.
bool l10nHas(const QString &name) {
    // indexOfProperty() also finds inherited properties and gives -1 for an unknown name. The
    // properties L10n declares itself start at propertyOffset(), so one comparison refuses both an
    // unknown name and QObject's objectName.
    const QMetaObject &meta = L10n::staticMetaObject;
    const int index = meta.indexOfProperty(name.toUtf8().constData());
    return index >= meta.propertyOffset();
}

} // namespace

// Qt Test runs the private slots as tests in the order declared and feeds each test from the slot
// of the same name ending in _data, once per row.
class TestAppLocalizations : public QObject {
    Q_OBJECT

private slots:
    void chooseLanguage_data();
    void chooseLanguage();
    void lookupSupported_data();
    void lookupSupported();
    void lookupUnsupported_data();
    void lookupUnsupported();
    void catalogueRow_data();
    void catalogueRow();
    void currentCatalogueServesItsColumn();
    void l10nReadsAreFound_data();
    void l10nReadsAreFound();
    void everyTextQmlReadsExists();
    // Qt Test knows this name and calls it once after the last test, also when tests have failed.
    void cleanupTestCase();
};

// The rows fix the rule that the first preferred entry whose language is English or Japanese
// decides, wherever it stands in the list, and that English is the answer when no entry fits.
// "fr-FR", "ja-JP" gives ja, because French is passed over rather than ending the search.
void TestAppLocalizations::chooseLanguage_data() {
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("expected");

    const QString en = QStringLiteral("en");
    const QString ja = QStringLiteral("ja");
    QTest::newRow("French then Japanese") << QStringList{"fr-FR", "ja-JP"} << ja;
    QTest::newRow("French only") << QStringList{"fr"} << en;
    QTest::newRow("no languages") << QStringList{} << en;
    QTest::newRow("English before Japanese") << QStringList{"en-US", "ja"} << en;
    QTest::newRow("Japanese before English") << QStringList{"ja-JP", "en-US"} << ja;
    QTest::newRow("Japanese alone") << QStringList{"ja"} << ja;
    QTest::newRow("English alone") << QStringList{"en"} << en;
    QTest::newRow("underscore form") << QStringList{"de_DE", "ja_JP"} << ja;
    // Only the first part of a tag names the language; the script "Jpan" between language and
    // region must not get in the way.
    QTest::newRow("script and region") << QStringList{"zh-Hant-TW", "ja-Jpan-JP"} << ja;
    QTest::newRow("English with script") << QStringList{"en-Latn-GB", "ja"} << en;
    QTest::newRow("upper-case tag") << QStringList{"JA-JP"} << ja;
    QTest::newRow("deprecated Hebrew then Japanese") << QStringList{"iw-IL", "ja"} << ja;
    QTest::newRow("deprecated Indonesian only") << QStringList{"in-ID"} << en;
    // Old codes for other languages. Two of them begin with j like "ja", so a comparison by first
    // letter would fail here.
    QTest::newRow("deprecated codes never become ja") << QStringList{"jw", "ji", "mo"} << en;
    QTest::newRow("deprecated Norwegian then English") << QStringList{"no", "en-GB"} << en;
    // The region JP does not make Korean into Japanese: the entry is passed over and "en" decides.
    QTest::newRow("region JP with another language") << QStringList{"ko-JP", "en"} << en;
    QTest::newRow("empty entry skipped") << QStringList{"", "ja"} << ja;
}

void TestAppLocalizations::chooseLanguage() {
    QFETCH(QStringList, preferred);
    QFETCH(QString, expected);
    QCOMPARE(AppLocalizations::chooseLanguage(preferred), expected);
}

void TestAppLocalizations::lookupSupported_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // A sample text beside the locale name shows that the catalogue returned really serves that
    // language, and does not just report its name.
    QTest::addColumn<QString>("cancelText");

    QTest::newRow("en") << "en"
                        << "en"
                        << "Cancel";
    QTest::newRow("ja") << "ja"
                        << "ja"
                        << "キャンセル";
    QTest::newRow("en-US") << "en-US"
                           << "en"
                           << "Cancel";
    // The underscore form is accepted as well as the hyphen form, and the region is dropped from
    // the name the catalogue reports.
    QTest::newRow("ja_JP") << "ja_JP"
                           << "ja"
                           << "キャンセル";
}

void TestAppLocalizations::lookupSupported() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QFETCH(QString, cancelText);

    // The caller owns the catalogue, which is destroyed at the end of each row.
    const std::unique_ptr<AppLocalizations> catalogue = AppLocalizations::lookup(locale);
    QVERIFY(catalogue);
    QCOMPARE(catalogue->localeName(), expected);
    QCOMPARE(catalogue->isJapanese(), expected == QLatin1String("ja"));
    QCOMPARE(catalogue->cancel(), cancelText);
}

void TestAppLocalizations::lookupUnsupported_data() {
    QTest::addColumn<QString>("locale");

    QTest::newRow("French") << "fr";
    QTest::newRow("German with region") << "de-DE";
    // The code of the Japanese language is "ja"; "jp" must be refused and not be quietly taken for
    // it.
    QTest::newRow("country code, not a language") << "jp";
    QTest::newRow("empty") << "";
}

void TestAppLocalizations::lookupUnsupported() {
    QFETCH(QString, locale);

    // The message has to quote the locale exactly as it was passed in, so "de-DE" appears with its
    // region.
    const QString start =
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\".")
            .arg(locale);
    try {
        AppLocalizations::lookup(locale);
        // Reached only when lookup() returned instead of throwing.
        QFAIL("an unsupported locale gave a catalogue");
    } catch (const UnsupportedLocaleError &error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.startsWith(start), qPrintable(text));
        // a sentence for the developer follows the first one
        QVERIFY2(text.size() > start.size() + 1, qPrintable(text));
    }
}

void TestAppLocalizations::catalogueRow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("english");
    QTest::addColumn<QByteArray>("japanese");

    // The row name becomes the tag, so a failure names the text concerned. The texts travel as raw
    // bytes because decoding them here would already replace malformed UTF-8 and hide it from the
    // test.
    for (const AppLocalizations::Row &row : AppLocalizations::rows())
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << QByteArray(row.english)
                                << QByteArray(row.japanese);
}

void TestAppLocalizations::catalogueRow() {
    QFETCH(QString, name);
    QFETCH(QByteArray, english);
    QFETCH(QByteArray, japanese);

    // A malformed byte decodes to U+FFFD, which encodes back as three other bytes, so the
    // comparison with the original bytes below fails for it.
    const QString en = QString::fromUtf8(english);
    const QString ja = QString::fromUtf8(japanese);

    QVERIFY2(!en.isEmpty(), "empty English text");
    QVERIFY2(!ja.isEmpty(), "empty Japanese text");
    QCOMPARE(en.toUtf8(), english); // well-formed UTF-8, nothing replaced
    QCOMPARE(ja.toUtf8(), japanese);

    // Values are written %1, %2, ...: no placeholder of another form is left over, both languages
    // carry the same ones, and they are numbered from 1 without gaps.
    for (const QString &text : {en, ja})
        QVERIFY2(!text.contains(QLatin1Char('{')) && !text.contains(QLatin1Char('}')),
                 qPrintable(text));
    const QList<int> numbers = placeholders(en);
    QCOMPARE(placeholders(ja), numbers);
    // std::unique() drops only neighbouring repeats and relies on the sorted order from
    // placeholders(). {1, 1, 2} becomes {1, 2} and passes; {1, 3} fails at index 1, where 2 is
    // expected.
    QList<int> distinct = numbers;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (int i = 0; i < distinct.size(); ++i)
        QCOMPARE(distinct.at(i), i + 1);

    if (sameInBothLanguages().contains(name)) {
        QCOMPARE(ja, en);
    } else {
        // Being different is not enough: an English text with changed punctuation would pass this
        // line, but not the script check after it.
        QVERIFY2(ja != en, "Japanese text equals the English one");
        QVERIFY2(hasJapaneseScript(ja), qPrintable(ja));
    }
}

void TestAppLocalizations::currentCatalogueServesItsColumn() {
    // The C++ catalogues: every text from its own column.
    const AppLocalizationsEn english;
    const AppLocalizationsJa japanese;
// texts.def is a list of TEXT(name, en, ja) entries, so this definition turns each entry into two
// comparisons, one for each catalogue class. A text added to the list is checked without a change
// here.
#define TEXT(name, en, ja)                                                                         \
    QCOMPARE(english.name(), QString::fromUtf8(en));                                               \
    QCOMPARE(japanese.name(), QString::fromUtf8(ja));
#include "l10n/texts.def"
#undef TEXT

    // The catalogue in force, and the texts QML reads, follow the language set, and QML is told.
    QSignalSpy told(&L10n::instance(), &L10n::changed);
    for (const QString &locale : {QStringLiteral("ja"), QStringLiteral("en")}) {
        // Starts the count afresh, so that each switch has to emit changed exactly once. No event
        // loop runs before the count is read, so the signal must come from within setCurrent().
        told.clear();
        AppLocalizations::setCurrent(locale);
        QCOMPARE(told.size(), 1);
        const bool isJa = locale == QLatin1String("ja");
        QCOMPARE(AppLocalizations::current().localeName(), locale);
        // A name that is not served also converts to false, so it is the Japanese pass that proves
        // isJapanese is there.
        QCOMPARE(L10n::instance().value(QStringLiteral("isJapanese")).toBool(), isJa);
        for (const AppLocalizations::Row &row : AppLocalizations::rows()) {
            const QString expected = QString::fromUtf8(isJa ? row.japanese : row.english);
            QCOMPARE(L10n::instance().value(QLatin1String(row.name)).toString(), expected);
        }
    }
    // A name that is no text reads as nothing, also QObject's own property.
    for (const char *name : {"noSuchText", "objectName", ""})
        QVERIFY2(!L10n::instance().value(QLatin1String(name)).isValid(), name);
}

void TestAppLocalizations::l10nReadsAreFound_data() {
    QTest::addColumn<QString>("qml");
    // "reads" holds what the scanner returns, with line numbers; "unknown" holds bare names, those
    // which l10nHas() must refuse.
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("a text") << "Label { text: L10n.ok }" << QStringList{"1: ok"} << QStringList();
    QTest::newRow("nested, over lines") << "text: L10n.withShortcut.arg(\n    L10n.ok, \"F5\")"
                                        << QStringList{"1: withShortcut", "2: ok"} << QStringList();
    QTest::newRow("the language") << "visible: L10n.isJapanese\nx: L10n.localeName"
                                  << QStringList{"1: isJapanese", "2: localeName"} << QStringList();
    QTest::newRow("a typo") << "\n\ntext: L10n.passwordIsNotCorect"
                            << QStringList{"3: passwordIsNotCorect"}
                            << QStringList{"passwordIsNotCorect"};
    QTest::newRow("QObject's own property")
        << "text: L10n.objectName" << QStringList{"1: objectName"} << QStringList{"objectName"};
    QTest::newRow("comments") << "// title: L10n.someTitle\n/* L10n.other\n */ text: L10n.ok"
                              << QStringList{"3: ok"} << QStringList();
    QTest::newRow("a link is no comment")
        << "text: \"http://x\" + L10n.ok" << QStringList{"1: ok"} << QStringList();
    QTest::newRow("another object")
        << "text: myL10n.ok + L10nTexts.ok" << QStringList() << QStringList();
}

void TestAppLocalizations::l10nReadsAreFound() {
    QFETCH(QString, qml);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, unknown);
    const QStringList found = l10nReadsOf(qml);
    QCOMPARE(found, reads);
    QStringList missing;
    // Splits at the ": " that l10nReadsOf() puts after the line number: "2: ok" leaves "ok".
    for (const QString &read : found)
        if (const QString name = read.section(QStringLiteral(": "), 1); !l10nHas(name))
            missing << name;
    QCOMPARE(missing, unknown);
}

void TestAppLocalizations::everyTextQmlReadsExists() {
    // The program's views, the screenshot scenes, the benchmarks' and the tests' own QML.
    QStringList missing;
    // Both counts guard against a check that passes because it looked at nothing: a wrong source
    // directory makes the iterators come up empty without an error.
    int files = 0;
    int reads = 0;
    for (const char *folder : {"src", "tools", "bench", "tests"}) {
        QDirIterator it(QStringLiteral(NIMBORA_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            // Cuts off the source directory and the slash after it, so that a report reads like
            // "src/View.qml:12: name".
            const QString relative = path.mid(int(qstrlen(NIMBORA_SOURCE_DIR)) + 1);
            for (const QString &read : l10nReadsOf(QString::fromUtf8(file.readAll()))) {
                ++reads;
                // Unknown names are collected and not failed at once, so one run reports them
                // together.
                if (!l10nHas(read.section(QStringLiteral(": "), 1)))
                    missing << relative + QLatin1Char(':') + read;
            }
        }
    }
    QVERIFY2(files > 0 && reads > 0, "no QML file reads a text");
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the catalogue: ") +
                                           missing.join(QStringLiteral(", "))));
}

void TestAppLocalizations::cleanupTestCase() {
    // A comparison that fails during the Japanese pass leaves its test early, with Japanese still
    // in force.
    AppLocalizations::setCurrent(QStringLiteral("en"));
}

// The tests need only a core application, so they run without a display.
QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "test_app_localizations.moc"
