/*
 * Builds the start page as one centred column of logo, buttons and recent list, and turns clicks
 * into signals; opening or creating a project is left to whoever connects to them. The page is not
 * placed by a layout of its parent: it follows the parent's size through an event filter and
 * lowers itself beneath its siblings each time. The recent list and the label standing in for it
 * swap visibility whenever the list of paths is set, so one of them is always hidden.
 */
#include "app/StartScreen.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

StartScreen::StartScreen(QWidget* parent) : QWidget(parent) {
    // colours come from the application's style sheet (by object name), so both themes apply
    setObjectName("start_screen");
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    // One share of the spare height goes above the column and two below it, so the content sits a
    // third of the way down rather than in the middle.
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);

    // the logo carries the name; without its picture the name stands alone
    auto* logo = new QLabel("Quorvin", this);
    logo->setObjectName("start_title");
    logo->setAlignment(Qt::AlignCenter);
    if (const QString file = AppPaths::image("logo_l.png"); !file.isEmpty())
        logo->setPixmap(QPixmap(file).scaled(180, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(logo);
    auto* subtitle = new QLabel("Object-Oriented Python Design Tool", this);
    subtitle->setObjectName("start_subtitle");
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(12);

    new_project_ = _button("New Project", "Create Structure Of Project", "create_project1.png");
    new_file_ = _button("New Quorvin File", "New Quorvin file", "oop2.png");
    open_ = _button("Open Project", "Load Project", "open.png");
    connect(new_project_, &QPushButton::clicked, this, &StartScreen::new_project_requested);
    connect(new_file_, &QPushButton::clicked, this, &StartScreen::new_file_requested);
    connect(open_, &QPushButton::clicked, this, &StartScreen::open_requested);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    for (QPushButton* b : {new_project_, new_file_, open_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addSpacing(16);

    recent_title_ = new QLabel("Recent Projects", this);
    recent_title_->setObjectName("start_heading");
    column->addWidget(recent_title_);
    no_recent_ = new QLabel("(No Recent Projects)", this);
    no_recent_->setObjectName("start_subtitle");
    column->addWidget(no_recent_);
    recent_ = new QListWidget(this);
    recent_->setObjectName("start_recent");
    recent_->setMinimumWidth(480);
    recent_->setMaximumHeight(240);
    recent_->setFrameShape(QFrame::NoFrame);
    recent_->setCursor(Qt::PointingHandCursor);
    // a click opens, as a link would; Enter too, for the keyboard
    auto choose = [this](QListWidgetItem* item) {
        // The path travels in the item's user data, because the visible text holds only the base
        // name and the folder with native separators.
        if (item)
            emit recent_chosen(item->data(Qt::UserRole).toString());
    };
    connect(recent_, &QListWidget::itemClicked, this, choose);
    connect(recent_, &QListWidget::itemActivated, this, choose);
    column->addWidget(recent_);

    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(column);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(2);
    set_recent_projects({});
    if (parent)
        parent->installEventFilter(this);
    _fill_parent();
}

// Watches the parent, since a child widget gets no event of its own when its parent is resized.
// The event is only observed: the base class result lets it go on to the parent.
bool StartScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _fill_parent();
    return QWidget::eventFilter(watched, event);
}

void StartScreen::showEvent(QShowEvent* event) {
    _fill_parent();
    QWidget::showEvent(event);
}

// Takes the parent's whole area in the parent's own coordinates and goes to the bottom of the
// stack, so siblings stay visible and clickable. Without a parent it does nothing.
void StartScreen::_fill_parent() {
    if (QWidget* p = parentWidget()) {
        setGeometry(p->rect());
        lower();
    }
}

QPushButton* StartScreen::_button(const QString& text, const QString& tip, const QString& icon) {
    auto* b = new QPushButton(text, this);
    b->setObjectName("start_button");
    b->setToolTip(tip);
    if (const QString file = AppPaths::image(icon); !file.isEmpty())
        b->setIcon(QIcon(file));
    b->setIconSize(QSize(24, 24));
    b->setMinimumSize(160, 44);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Replaces the whole list, keeping the order of the given paths. The complete base name drops just
// the last suffix, so "shop.v2.oop" is shown as "shop.v2".
void StartScreen::set_recent_projects(const QStringList& paths) {
    recent_->clear();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        auto* item = new QListWidgetItem(info.completeBaseName() + "   \u2014   " +
                                             QDir::toNativeSeparators(info.absolutePath()),
                                         recent_);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(info.absoluteFilePath()));
        if (const QString file = AppPaths::image("oop1.png"); !file.isEmpty())
            item->setIcon(QIcon(file));
    }
    recent_->setVisible(!paths.isEmpty());
    no_recent_->setVisible(paths.isEmpty());
    // Fits the height to the rows, up to 240 pixels, beyond which the list scrolls. With a row
    // hint of 20, three paths give 3 * 22 + 4 = 70, while eleven would give 246 and are held at
    // 240. The minimum of one row keeps the height positive for an empty list.
    recent_->setFixedHeight(qMin(240, qMax(1, int(paths.size())) * (recent_->sizeHintForRow(0) + 2) + 4));
}
