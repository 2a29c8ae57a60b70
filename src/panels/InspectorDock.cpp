#include "panels/InspectorDock.h"

#include "core/Bus.h"

#include <QLabel>
#include <QVBoxLayout>

InspectorDock::InspectorDock(QWidget* parent) : QDockWidget("Inspector", parent) {
    setObjectName("InspectorDock");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    auto* header = new QLabel("No item selected", body);
    header->setObjectName("inspector_header");
    header->setAlignment(Qt::AlignCenter);
    layout->addWidget(header);
    layout->addStretch(1);
    setWidget(body);
    get_bus().listen(this, [this](const BusMessage& m) { reciver(m); });
}

void InspectorDock::clear_and_disable_item_dock() {
    item_id_.clear();
    widget()->setEnabled(false);
}

void InspectorDock::load_item_data_to_dock(const QVariantMap& record) {
    item_id_ = record.value("item_id").toString();
    widget()->setEnabled(true);
}

void InspectorDock::reciver(const BusMessage& m) {
    if (m.channel == QLatin1String("BaseItem") && m.command == QLatin1String("dock"))
        load_item_data_to_dock(m.payload.toMap());
    else if (m.channel == QLatin1String("Canvas") && m.command == QLatin1String("click on empty space"))
        clear_and_disable_item_dock();
}

void InspectorDock::sender(const QVariant& payload) { get_bus().send("InspectorDock", "refresh_item_data", payload); }
