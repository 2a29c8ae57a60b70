#include "panels/IsolationItems.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "core/AppPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const GROUP_STYLE =
    "QGroupBox { font-weight: bold; border: 1px solid #cccccc; border-radius: 5px;"
    " margin-top: 10px; padding-top: 10px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px 0 5px; }";

const char* const FIND_STYLE =
    "QPushButton { background-color: #4CAF50; color: white; font-weight: bold; border: none;"
    " border-radius: 4px; padding: 6px; }"
    "QPushButton:hover { background-color: #45a049; }"
    "QPushButton:pressed { background-color: #3d8b40; }";

const char* const LIST_STYLE =
    "QListWidget { font-family: monospace; font-size: 11px; background-color: #2d2d2d;"
    " color: #f8f8f8; outline: none; }"
    "QListWidget::item { padding: 6px; border-bottom: 1px solid #3d3d3d; }"
    // hover first: a hovered selected entry stays green
    "QListWidget::item:hover { background-color: #3d3d3d; }"
    "QListWidget::item:selected { background-color: #4CAF50; color: white; }";
} // namespace

namespace {
// Without a parent given, the window of the scene's first view: the modal dialog then
// centres over the canvas and goes when that window goes.
QWidget* window_of(DesignScene* scene) {
    if (!scene || scene->views().isEmpty())
        return nullptr;
    return scene->views().first()->window();
}
} // namespace

IsolationItems::IsolationItems(DesignScene* scene, QWidget* parent)
    : QDialog(parent ? parent : window_of(scene)), scene_(scene) {
    setWindowTitle("Items Isolation");
    const QString icon = AppPaths::image("icon.png");
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));
    setMinimumSize(500, 400);
    resize(550, 450);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* find_group = new QGroupBox("Find", this);
    find_group->setStyleSheet(GROUP_STYLE);
    auto* form = new QFormLayout(find_group);
    form->setSpacing(8);

    search_input = new QLineEdit(find_group);
    search_input->setPlaceholderText("Enter search text...");
    search_input->setMinimumHeight(32);
    form->addRow("Find:", search_input);

    topic_combo = new QComboBox(find_group);
    topic_combo->addItems({"All", "Code", "Tag", "Comment", "Docstring"});
    topic_combo->setMinimumHeight(30);
    form->addRow("Topic:", topic_combo);

    auto* options = new QHBoxLayout;
    match_case_check = new QCheckBox("Match Case", find_group);
    whole_word_check = new QCheckBox("Match Whole Word", find_group);
    options->addWidget(match_case_check);
    options->addWidget(whole_word_check);
    options->addStretch();
    form->addRow("Options:", options);

    find_button = new QPushButton("Find All", find_group);
    find_button->setMinimumHeight(32);
    find_button->setStyleSheet(FIND_STYLE);
    find_button->setDefault(true); // Enter in the field runs the search
    form->addRow(find_button);
    layout->addWidget(find_group);

    auto* results_group = new QGroupBox("Search Results", this);
    results_group->setStyleSheet(GROUP_STYLE);
    auto* results_layout = new QVBoxLayout(results_group);
    results_list = new QListWidget(results_group);
    results_list->setMinimumHeight(250);
    results_list->setStyleSheet(LIST_STYLE);
    results_layout->addWidget(results_list);
    layout->addWidget(results_group);

    auto* note = new QLabel("Click on any result to navigate", this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet("color: #888; font-size: 10px;");
    layout->addWidget(note);

    connect(find_button, &QPushButton::clicked, this, &IsolationItems::search_and_display);
    connect(results_list, &QListWidget::itemClicked, this, &IsolationItems::on_result_clicked);
    // 550 x 450 squeezes the rows under the 250-pixel result list with most fonts: open at
    // least as large as the layout needs to show every row whole
    resize(size().expandedTo(layout->sizeHint()));
}

void IsolationItems::search_and_display() {
    results_list->clear();
    found_items.clear();
    const QString text = search_input->text().trimmed();
    if (text.isEmpty()) {
        _add_note("⚠ Please enter search text.", true);
        return;
    }
    if (!scene_)
        return;
    IsolationQuery query;
    query.text = text;
    query.topic = topic_combo->currentText();
    query.match_case = match_case_check->isChecked();
    query.whole_word = whole_word_check->isChecked();
    const QList<QVariantMap> rows = isolation.search(scene_->code_items(), query);
    results_list->setUpdatesEnabled(false);
    for (const QVariantMap& row : rows) {
        found_items.append(row.value("item_id").toString());
        _add_to_list(row);
    }
    if (rows.isEmpty()) {
        _add_note(QString("\n❌ No results found for '%1'").arg(text), true);
    } else {
        _add_note(QString("\n✅ Found %1 item(s)").arg(rows.size()), false);
        scene_->isolate_items(found_items);
    }
    results_list->setUpdatesEnabled(true);
}

void IsolationItems::_add_to_list(const QVariantMap& row) {
    const QString head = QString("[%1] ").arg(row.value("row").toInt(), 3, 10, QLatin1Char('0'));
    const QString what =
        QString("%1 [%2] - ").arg(row.value("title").toString(), row.value("item_type").toString());
    const QString type = row.value("match_type").toString();
    QString text;
    if (type == QLatin1String("Code"))
        text = head + "📄 " + what +
               QString("Line %1, Char %2: \"%3\"")
                   .arg(row.value("line").toInt())
                   .arg(row.value("char").toInt())
                   .arg(row.value("word").toString());
    else if (type == QLatin1String("Tag"))
        text = head + "🏷️ " + what + "[Tag]";
    else if (type == QLatin1String("Comment"))
        text = head + "💬 " + what + "[Comment]";
    else
        text = head + "📝 " + what + "[Docstring]";
    // filled before it joins the list: data set on a listed entry costs a view update each
    auto* entry = new QListWidgetItem(text);
    entry->setData(ItemIdRole, row.value("item_id"));
    entry->setData(RowRole, row);
    results_list->addItem(entry);
}

void IsolationItems::_add_note(const QString& text, bool selectable) {
    auto* entry = new QListWidgetItem(text);
    if (!selectable)
        entry->setFlags(entry->flags() & ~Qt::ItemIsSelectable);
    results_list->addItem(entry);
}

void IsolationItems::on_result_clicked(QListWidgetItem* entry) {
    if (!entry || !scene_)
        return;
    const QString id = entry->data(ItemIdRole).toString();
    if (id.isEmpty())
        return;
    BaseItem* item = scene_->item_by_id(id);
    if (!item)
        return; // gone since the search
    scene_->clearSelection();
    item->setSelected(true);
    const QList<QGraphicsView*> views = scene_->views();
    if (!views.isEmpty())
        views.first()->centerOn(item);
}

void IsolationItems::hideEvent(QHideEvent* event) {
    isolation.clear_cache();
    QDialog::hideEvent(event);
}
