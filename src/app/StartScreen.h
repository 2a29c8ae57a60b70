#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// What the work area shows while no project is open: the logo, the ways to begin a design
// and the recent projects, one click each. It fills its parent and stays under its siblings.
class StartScreen : public QWidget {
    Q_OBJECT
public:
    explicit StartScreen(QWidget* parent = nullptr);

    // Newest first; files that are gone are not offered.
    void set_recent_projects(const QStringList& paths);

    QPushButton* new_project_button() const { return new_project_; }
    QPushButton* new_file_button() const { return new_file_; }
    QPushButton* open_button() const { return open_; }
    QListWidget* recent_list() const { return recent_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

signals:
    void new_project_requested();
    void new_file_requested();
    void open_requested();
    void recent_chosen(const QString& path);

private:
    void _fill_parent();
    QPushButton* _button(const QString& text, const QString& tip, const QString& icon);

    QPushButton* new_project_ = nullptr;
    QPushButton* new_file_ = nullptr;
    QPushButton* open_ = nullptr;
    QLabel* recent_title_ = nullptr;
    QLabel* no_recent_ = nullptr;
    QListWidget* recent_ = nullptr;
};
