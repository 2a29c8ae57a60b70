#pragma once

#include <QDockWidget>
#include <QVariantMap>

struct BusMessage;

// Property panel of the clicked item.
class InspectorDock : public QDockWidget {
    Q_OBJECT
public:
    explicit InspectorDock(QWidget* parent = nullptr);

    void clear_and_disable_item_dock();
    void load_item_data_to_dock(const QVariantMap& record);
    void reciver(const BusMessage& message);
    void sender(const QVariant& payload);

    QString current_item_id() const { return item_id_; }

private:
    QString item_id_;
};
