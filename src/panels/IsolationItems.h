#pragma once

#include "canvas/ItemIsolation.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class DesignScene;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Search over the code, tags, comments and docstrings of a scene's items: lists every
// hit, greys out the items without one and centres the canvas on a clicked hit.
class IsolationItems : public QDialog {
    Q_OBJECT
public:
    // Without `parent` the dialog belongs to the window of the scene's first view.
    explicit IsolationItems(DesignScene* scene, QWidget* parent = nullptr);

    void search_and_display();
    void on_result_clicked(QListWidgetItem* entry);
    // Roles of a result entry: the item's identifier and the whole row.
    static constexpr int ItemIdRole = Qt::UserRole;
    static constexpr int RowRole = Qt::UserRole + 1;

    QLineEdit* search_input = nullptr;
    QComboBox* topic_combo = nullptr;
    QCheckBox* match_case_check = nullptr;
    QCheckBox* whole_word_check = nullptr;
    QPushButton* find_button = nullptr;
    QListWidget* results_list = nullptr;
    // Identifiers of the items of the last search's rows (one per row).
    QStringList found_items;
    ItemIsolation isolation;

protected:
    // However the dialog goes away (Escape, close control), the code cache goes too.
    void hideEvent(QHideEvent* event) override;

private:
    void _add_to_list(const QVariantMap& row);
    void _add_note(const QString& text, bool selectable);

    QPointer<DesignScene> scene_;
};
