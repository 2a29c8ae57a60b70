#include "panels/IsolationItems.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "core/AppPaths.h"
#include "panels/ResultRowDelegate.h"
#include "python/BackgroundRequest.h"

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
    // sizing each row through the style sheet would leave a long list blank for seconds
    row_sizes_ = new ResultRowDelegate(results_list);
    results_list->setItemDelegate(row_sizes_);
    // tens of thousands of rows are laid out a batch at a time, between events
    results_list->setLayoutMode(QListView::Batched);
    results_layout->addWidget(results_list);
    layout->addWidget(results_group);

    auto* note = new QLabel("Click on any result to navigate", this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet("color: #888; font-size: 10px;");
    layout->addWidget(note);

    connect(find_button, &QPushButton::clicked, this, &IsolationItems::search_and_display);
    // the rows of a search still running would belong to nothing
    if (scene)
        connect(scene, &QObject::destroyed, this, [this] {
            if (search_)
                search_->cancel();
        });
    connect(results_list, &QListWidget::itemClicked, this, &IsolationItems::on_result_clicked);
    // 550 x 450 squeezes the rows under the 250-pixel result list with most fonts: open at
    // least as large as the layout needs to show every row whole
    resize(size().expandedTo(layout->sizeHint()));
}

void IsolationItems::search_and_display() {
    // a new search replaces one still running
    if (search_)
        search_->cancel();
    const QString text = search_input->text().trimmed();
    if (text.isEmpty() || !scene_) {
        results_list->clear();
        found_items.clear();
        if (text.isEmpty())
            _add_note("⚠ Please enter search text.", true);
        return;
    }
    IsolationQuery query;
    query.text = text;
    query.topic = topic_combo->currentText();
    query.match_case = match_case_check->isChecked();
    query.whole_word = whole_word_check->isChecked();
    const QList<BaseItem*> items = scene_->code_items();
    if (items.size() < background_items) {
        _show(_listing(isolation.search(items, query)), text);
        return;
    }
    // The worker searches a copy of the items with the code cache, which comes back with
    // the rows; until then nothing here changes, so Cancel leaves all as it was.
    struct Found {
        std::shared_ptr<ItemIsolation> searcher;
        Listing listing;
    };
    auto searcher = std::make_shared<ItemIsolation>(std::move(isolation));
    isolation = ItemIsolation();
    search_ = BackgroundRequest::begin(this, this, {"Items Isolation", "Searching the items...", 0});
    search_->compute(
        [searcher, entries = ItemIsolation::snapshot(items), query, stop = search_->stop_flag()] {
            return Found{searcher, _listing(searcher->search(entries, query, stop.get()))};
        },
        [this, text](Found found) {
            search_->finish();
            isolation = std::move(*found.searcher);
            _show(found.listing, text);
        });
}

bool IsolationItems::searching() const {
    return search_ && !search_->finished();
}

IsolationItems::Listing IsolationItems::_listing(QList<QVariantMap> rows) {
    Listing listing;
    listing.texts.reserve(rows.size());
    listing.item_ids.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        listing.texts.append(_entry_text(row));
        listing.item_ids.append(row.value("item_id").toString());
    }
    listing.rows = std::move(rows);
    return listing;
}

void IsolationItems::_show(const Listing& listing, const QString& text) {
    results_list->clear();
    row_sizes_->forget_sizes(); // the font may have changed since the last search
    found_items = listing.item_ids;
    if (!scene_)
        return;
    results_list->setUpdatesEnabled(false);
    // one insertion for all rows; their data is set with the model quiet, since the view
    // learns of the new rows once (the data of a listed entry costs a view update each)
    results_list->insertItems(0, listing.texts);
    QAbstractItemModel* model = results_list->model();
    const bool was_blocked = model->blockSignals(true);
    for (qsizetype i = 0; i < listing.rows.size(); ++i) {
        QListWidgetItem* entry = results_list->item(int(i));
        entry->setData(ItemIdRole, listing.item_ids[i]);
        entry->setData(RowRole, listing.rows[i]);
    }
    model->blockSignals(was_blocked);
    if (listing.rows.isEmpty()) {
        _add_note(QString("\n❌ No results found for '%1'").arg(text), true);
    } else {
        _add_note(QString("\n✅ Found %1 item(s)").arg(listing.rows.size()), false);
        scene_->isolate_items(found_items);
    }
    results_list->setUpdatesEnabled(true);
}

QString IsolationItems::_entry_text(const QVariantMap& row) {
    const QString head = QString("[%1] ").arg(row.value("row").toInt(), 3, 10, QLatin1Char('0'));
    const QString what =
        QString("%1 [%2] - ").arg(row.value("title").toString(), row.value("item_type").toString());
    const QString type = row.value("match_type").toString();
    if (type == QLatin1String("Code"))
        return head + "📄 " + what +
               QString("Line %1, Char %2: \"%3\"")
                   .arg(row.value("line").toInt())
                   .arg(row.value("char").toInt())
                   .arg(row.value("word").toString());
    if (type == QLatin1String("Tag"))
        return head + "🏷️ " + what + "[Tag]";
    if (type == QLatin1String("Comment"))
        return head + "💬 " + what + "[Comment]";
    return head + "📝 " + what + "[Docstring]";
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
    // a search still running goes with the dialog, its cache too
    if (search_)
        search_->cancel();
    isolation.clear_cache();
    QDialog::hideEvent(event);
}
