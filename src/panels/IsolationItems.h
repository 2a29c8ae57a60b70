#pragma once

#include "canvas/ItemIsolation.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class BackgroundRequest;
class DesignScene;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class ResultRowDelegate;

// Search over the code, tags, comments and docstrings of a scene's items: lists every
// hit, greys out the items without one and centres the canvas on a clicked hit.
class IsolationItems : public QDialog {
    Q_OBJECT
public:
    // Without `parent` the dialog belongs to the window of the scene's first view.
    explicit IsolationItems(DesignScene* scene, QWidget* parent = nullptr);

    // Designs of `background_items` items or more are searched on a worker thread behind a
    // progress dialog with Cancel; smaller ones at once (sooner than a thread would start).
    void search_and_display();
    bool searching() const;
    static inline int background_items = 2000;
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
    // A search's rows with their entry texts and items, made wherever the search ran.
    struct Listing {
        QList<QVariantMap> rows;
        QStringList texts;
        QStringList item_ids;
    };
    static Listing _listing(QList<QVariantMap> rows);
    static QString _entry_text(const QVariantMap& row);
    void _show(const Listing& listing, const QString& text);
    ResultRowDelegate* row_sizes_ = nullptr;
    void _add_note(const QString& text, bool selectable);

    QPointer<DesignScene> scene_;
    QPointer<BackgroundRequest> search_;
};
