#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>

// An indeterminate linear progress indicator that looks like the Material style's own: a pale
// track in the colour and two bars that slide across it one after the other, each growing, then
// shrinking to nothing as it reaches the end (the second starts pauseDuration after the first; one
// cycle lasts slideDuration + pauseDuration).
//
// It costs the user-interface thread nothing while it moves, and the render thread one frame per
// step. The bars move on the render thread (as the style's do), but the style's bar asks for the
// next frame as soon as the last one is out: without a GPU (software OpenGL) every frame redraws
// the whole window, so the render thread never rests, takes most of a processor core, and the
// user-interface thread waits for it whenever the window changes (a scan's new rows). Here a timer
// asks the render thread for framesPerSecond frames a second, and it is idle in between.
class IndeterminateProgressLine : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int framesPerSecond READ framesPerSecond WRITE setFramesPerSecond NOTIFY
                   framesPerSecondChanged)
    // Moving: shown, in a window and wider than nothing.
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    static constexpr int slideDuration = 1240;
    static constexpr int pauseDuration = 520;
    static constexpr int cycleDuration = slideDuration + pauseDuration;

    explicit IndeterminateProgressLine(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    int framesPerSecond() const { return _framesPerSecond; }
    void setFramesPerSecond(int framesPerSecond);
    bool running() const { return _timer.isActive(); }

    // Where bar 0 or 1 is at msIntoCycle milliseconds into a cycle, within a track of the given
    // width: its left edge and width (the y and height are the track's).
    static QRectF bar(int index, qint64 msIntoCycle, const QRectF &track);

signals:
    void colorChanged();
    void framesPerSecondChanged();
    void runningChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void _updateRunning();
    void _requestFrame();

    QColor _color{Qt::black};
    int _framesPerSecond = 30;
    QTimer _timer;
};
