#include "app/MainWindow.h"

#include "canvas/CanvasView.h"
#include "canvas/DesignScene.h"
#include "core/AppPaths.h"
#include "core/Bus.h"
#include "core/Dialogs.h"
#include "panels/FileExplorerDock.h"
#include "panels/InspectorDock.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>

MainWindow::MainWindow() {
    installEventFilter(this);
    project_dict = nlohmann::ordered_json::object();
    project_dict["items"] = nlohmann::ordered_json::array();
    project_dict["connections_list"] = nlohmann::ordered_json::array();
    get_bus().listen(this, [this](const BusMessage& m) { reciver(m); });

    get_settings().apply(this);
    init_ui();
    theme_icon_setting(get_settings().get("theme", "light").toString());
}

MainWindow::~MainWindow() = default;

void MainWindow::init_ui() {
    setWindowTitle("Quorvin");
    menuBar();
    mdi_area = new QMdiArea(this);
    setCentralWidget(mdi_area);
    const QString icon = AppPaths::image("icon.png");
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));

    main_toolbar = new QToolBar("Main ToolBar", this);
    main_toolbar->setObjectName("main_toolbar");
    main_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    main_toolbar->setIconSize(QSize(24, 24));
    main_toolbar->setOrientation(Qt::Horizontal);
    main_toolbar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, main_toolbar);

    item_toolbar = new QToolBar("Item Toolbar", this);
    item_toolbar->setObjectName("item_toolbar");
    item_toolbar->setOrientation(Qt::Vertical);
    item_toolbar->setMovable(false);
    item_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    item_toolbar->setIconSize(QSize(24, 24));
    addToolBar(Qt::LeftToolBarArea, item_toolbar);

    search_input = new QLineEdit(this);

    _create_background_logo();

    file_dock = new FileExplorerDock(this);
    addDockWidget(Qt::LeftDockWidgetArea, file_dock);
    resizeDocks({file_dock}, {280}, Qt::Horizontal);

    inspector_dock = new InspectorDock(this);
    addDockWidget(Qt::RightDockWidgetArea, inspector_dock);
    inspector_dock->clear_and_disable_item_dock();
    resizeDocks({inspector_dock}, {280}, Qt::Horizontal);
}

void MainWindow::_create_background_logo() {
    const QString logo = AppPaths::image("logo_l.png");
    if (logo.isEmpty())
        return;
    QPixmap pixmap(logo);
    if (pixmap.isNull())
        return;
    bg_label = new QLabel(mdi_area->viewport());
    bg_label->setPixmap(pixmap.scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    bg_label->setAlignment(Qt::AlignCenter);
    bg_label->setAttribute(Qt::WA_TranslucentBackground);
    bg_label->setStyleSheet("background: transparent;");
    bg_label->lower();
    _fit_background_logo();
}

void MainWindow::_fit_background_logo() {
    if (bg_label)
        bg_label->setGeometry(0, 0, mdi_area->width(), mdi_area->height());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    _fit_background_logo();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) { return QMainWindow::eventFilter(watched, event); }

void MainWindow::project_status_bar(const QString& text) {
    if (status_bar)
        status_bar->showMessage(text, 3000);
}

void MainWindow::toggle_inspector_dock() { inspector_dock->setVisible(!inspector_dock->isVisible()); }

void MainWindow::toggle_file_dock() { file_dock->setVisible(!file_dock->isVisible()); }

void MainWindow::open_settings() {}

QString MainWindow::about_text() {
    return "<div style='text-align:center; margin:10px;'>"
           "<h1 style='color:#4CAF50; font-size:28px; margin:0;'>Quorvin</h1>"
           "<p style='color:#666666; font-size:14px; font-weight:bold; margin-top:0;'>"
           "Object-Oriented Python Design Tool</p>"
           "<p style='color:#888888; font-size:12px;'><b>Version:</b> 1.0.0</p>"
           "<hr style='border:1px solid #e0e0e0; margin:10px 0;'>"
           "<p style='color:#333333; font-size:13px; line-height:1.6;'>"
           "A visual tool for designing Python OOP structures.<br>"
           "Easily create and manage modules, classes, methods, and functions<br>"
           "with an intuitive graphical interface.</p>"
           "<hr style='border:1px solid #e0e0e0; margin:10px 0;'>"
           "<table align='center' style='font-size:12px; text-align:left;'>"
           "<tr><td style='padding:2px 10px;'><b>Author:</b></td><td style='padding:2px 10px;'>The Quorvin developers</td></tr>"
           "<tr><td style='padding:2px 10px;'><b>Email:</b></td><td style='padding:2px 10px;'>"
           "<span style='color:#2196F3;'>not published</span></td></tr>"
           "<tr><td style='padding:2px 10px;'><b>Website:</b></td><td style='padding:2px 10px;'>"
           "<span style='color:#2196F3;'>not published</span></td></tr>"
           "<tr><td style='padding:2px 10px;'><b>GitHub:</b></td><td style='padding:2px 10px;'>"
           "<span style='color:#2196F3;'>not published</span></td></tr>"
           "<tr><td style='padding:2px 10px;'><b>LinkedIn:</b></td><td style='padding:2px 10px;'>"
           "<span style='color:#2196F3;'>not published</span></td></tr>"
           "</table>"
           "<hr style='border:1px solid #e0e0e0; margin:10px 0;'>"
           "</div>";
}

void MainWindow::show_about() { dialogs().message(Dialogs::Kind::About, this, "About Quorvin", about_text()); }

void MainWindow::theme_icon_setting(const QString&) {}

void MainWindow::reciver(const BusMessage& m) {
    if (m.channel == QLatin1String("BaseItem") && m.command == QLatin1String("statusbar")) {
        const QVariantList args = m.payload.toList();
        statusBar()->showMessage(args.isEmpty() ? m.payload.toString() : args.front().toString());
    }
}

void MainWindow::load_data(const QString&) {}

void MainWindow::apply_canvas_settings(const Settings& settings) {
    if (!canvas)
        return;
    canvas->zoom_step = settings.get_double("zoom_step");
    canvas->zoom_min = settings.get_double("zoom_min");
    canvas->zoom_max = settings.get_double("zoom_max");
    canvas->scroll_step = settings.get_int("scroll_step");
    if (DesignScene* scene = canvas->design_scene()) {
        scene->update();
        canvas->viewport()->update();
    }
}
