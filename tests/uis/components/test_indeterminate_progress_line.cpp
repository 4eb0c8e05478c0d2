#include "uis/components/indeterminate_progress_line.h"

#include <QTest>

// The geometry of the scan's progress line: where its two bars are through a cycle.
class TestIndeterminateProgressLine : public QObject {
    Q_OBJECT

    const QRectF track{10, 0, 100, 3};

private slots:
    // Each bar starts at the left edge with no width, grows, then shrinks to nothing at the right
    // edge; the second follows the first by the pause.
    void bars_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<qreal>("width");
        using Line = IndeterminateProgressLine;
        // Halfway through a slide the eased travel is 1 - 0.5^3 = 0.875 of the track.
        QTest::newRow("first at the start") << 0 << qint64(0) << 10.0 << 0.0;
        QTest::newRow("first halfway") << 0 << qint64(Line::slideDuration / 2) << 97.5 << 10.9375;
        QTest::newRow("first at the end") << 0 << qint64(Line::slideDuration) << 110.0 << 0.0;
        QTest::newRow("first waits at the end")
            << 0 << qint64(Line::cycleDuration - 1) << 110.0 << 0.0;
        QTest::newRow("second before the pause has passed") << 1 << qint64(300) << 10.0 << 0.0;
        QTest::newRow("second halfway")
            << 1 << qint64(Line::pauseDuration + Line::slideDuration / 2) << 97.5 << 10.9375;
        QTest::newRow("second at the end of the cycle")
            << 1 << qint64(Line::cycleDuration) << 110.0 << 0.0;
    }

    void bars() {
        QFETCH(int, bar);
        QFETCH(qint64, time);
        QFETCH(qreal, x);
        QFETCH(qreal, width);
        const QRectF place = IndeterminateProgressLine::bar(bar, time, track);
        QCOMPARE(place.x(), x);
        QCOMPARE(place.width(), width);
        QCOMPARE(place.y(), track.y());
        QCOMPARE(place.height(), track.height());
    }

    // Neither bar ever leaves the track or has a negative width.
    void barsStayOnTheTrack() {
        for (qint64 time = 0; time < IndeterminateProgressLine::cycleDuration; time += 5) {
            for (int bar = 0; bar < 2; ++bar) {
                const QRectF place = IndeterminateProgressLine::bar(bar, time, track);
                QVERIFY2(place.width() >= 0 && place.left() >= track.left() &&
                             place.right() <= track.right() + 1e-9,
                         qPrintable(QStringLiteral("bar %1 at %2 ms").arg(bar).arg(time)));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestIndeterminateProgressLine)
#include "test_indeterminate_progress_line.moc"
