#include "uis/components/indeterminate_progress_line.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGNode>
#include <QSGSimpleRectNode>

#include <array>

namespace {
Q_LOGGING_CATEGORY(lc, "indeterminate_progress_line")

qreal easeOutCubic(qreal progress) {
    const qreal rest = 1 - qBound<qreal>(0, progress, 1);
    return 1 - rest * rest * rest;
}

// The track and its bars. It lives on the render thread, where the scene graph makes it: before
// every frame that thread draws, the bars take their places for the time elapsed since it was made.
class LineNode : public QObject, public QSGNode {
public:
    explicit LineNode(QQuickWindow *window) {
        appendChildNode(&_track);
        for (QSGSimpleRectNode &bar : _bars)
            appendChildNode(&bar);
        _track.setFlag(OwnedByParent, false);
        for (QSGSimpleRectNode &bar : _bars)
            bar.setFlag(OwnedByParent, false);
        _clock.start();
        connect(window, &QQuickWindow::beforeRendering, this, &LineNode::advance,
                Qt::DirectConnection);
    }
    ~LineNode() override { removeAllChildNodes(); }

    void sync(const QRectF &rect, const QColor &color) {
        _rect = rect;
        QColor pale = color;
        pale.setAlphaF(0.25f * color.alphaF());
        _track.setRect(rect);
        _track.setColor(pale);
        for (QSGSimpleRectNode &bar : _bars)
            bar.setColor(color);
        advance();
    }

    void advance() {
        const qint64 time = _clock.elapsed() % IndeterminateProgressLine::cycleDuration;
        for (int i = 0; i < int(_bars.size()); ++i)
            _bars[size_t(i)].setRect(IndeterminateProgressLine::bar(i, time, _rect));
    }

private:
    QSGSimpleRectNode _track;
    std::array<QSGSimpleRectNode, 2> _bars;
    QRectF _rect;
    QElapsedTimer _clock;
};
} // namespace

IndeterminateProgressLine::IndeterminateProgressLine(QQuickItem *parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setImplicitHeight(4);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1000 / _framesPerSecond);
    connect(&_timer, &QTimer::timeout, this, &IndeterminateProgressLine::_requestFrame);
}

void IndeterminateProgressLine::setColor(const QColor &color) {
    if (_color == color)
        return;
    _color = color;
    update();
    emit colorChanged();
}

void IndeterminateProgressLine::setFramesPerSecond(int framesPerSecond) {
    framesPerSecond = qBound(1, framesPerSecond, 120);
    if (_framesPerSecond == framesPerSecond)
        return;
    _framesPerSecond = framesPerSecond;
    _timer.setInterval(1000 / _framesPerSecond);
    emit framesPerSecondChanged();
}

QRectF IndeterminateProgressLine::bar(int index, qint64 msIntoCycle, const QRectF &track) {
    // The left edge travels across the track, eased out; the width is the part of the track still
    // ahead of it, scaled by the same travel, so the bar grows, then shrinks to nothing.
    const qreal travel = easeOutCubic(qreal(msIntoCycle - index * pauseDuration) / slideDuration);
    const qreal x = travel * track.width();
    return {track.x() + x, track.y(), travel * (track.width() - x), track.height()};
}

QSGNode *IndeterminateProgressLine::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    auto *node = static_cast<LineNode *>(oldNode);
    if (!isVisible() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    // A new node (each time the line is shown again) starts a new cycle.
    if (!node)
        node = new LineNode(window());
    node->sync(boundingRect(), _color);
    return node;
}

void IndeterminateProgressLine::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        _updateRunning();
}

void IndeterminateProgressLine::geometryChange(const QRectF &newGeometry,
                                               const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    _updateRunning();
    update();
}

void IndeterminateProgressLine::_updateRunning() {
    const bool run = isVisible() && window() && width() > 0 && height() > 0;
    if (run == _timer.isActive())
        return;
    if (run)
        _timer.start();
    else
        _timer.stop();
    qCDebug(lc) << "running:" << run;
    update();
    emit runningChanged();
}

void IndeterminateProgressLine::_requestFrame() {
    // One more frame, asked for on the render thread itself: no sync with this thread, which goes
    // straight back to its event loop. (Without a render thread the job runs here at once and the
    // frame is an ordinary one.)
    QQuickWindow *shown = window();
    if (!shown)
        return;
    shown->scheduleRenderJob(QRunnable::create([shown] { shown->update(); }),
                             QQuickWindow::NoStage);
}
