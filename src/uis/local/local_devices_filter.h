#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QSortFilterProxyModel>
#include <QString>

class LocalDevicesModel;

// The Local tab's rows that match the find field, in the list's own order (sorted by address):
// a row matches when its IP address, device name, model name or serial number contains the text,
// ignoring case and the blanks around it. An empty text shows every row. Changing the text only
// removes and inserts rows in the view; the model and the scan behind it go on undisturbed.
class LocalDevicesFilter : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit LocalDevicesFilter(LocalDevicesModel *source, QObject *parent = nullptr);

    QString text() const { return _text; }
    // Returns whether the text changed.
    bool setText(const QString &text);
    bool active() const { return !_text.isEmpty(); }
    int count() const { return rowCount(); }
    // The camera of a shown row, for the views (an invalid value outside the list).
    Q_INVOKABLE QVariant deviceAt(int row) const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    LocalDevicesModel *_source;
    QString _text;
};
