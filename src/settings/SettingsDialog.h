#pragma once

#include "settings/SettingsDialogHooks.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QVariant>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class Settings;

// Edits the settings store. Nothing reaches the store before Apply, except Reset All,
// which writes the defaults at once.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Keys in the order they are stored, so new "color_" keys reach the file in row order.
    using Values = QList<QPair<QString, QVariant>>;

    // `store` null means the program's store (get_settings()).
    explicit SettingsDialog(QWidget* parent = nullptr, SettingsDialogHooks hooks = {},
                            Settings* store = nullptr);

    // The item kinds in the order of the Colors tab.
    static const QStringList& color_kinds();

    Settings& settings;

    QTabWidget* tabs = nullptr;
    // General
    QComboBox* theme = nullptr;
    QComboBox* font_family = nullptr;
    QSpinBox* font_size = nullptr;
    QSpinBox* grid_size = nullptr;
    QLineEdit* grid_color = nullptr;
    QLineEdit* python_interpreter = nullptr;
    QButtonGroup* external_editor = nullptr;
    QList<QRadioButton*> editor_buttons; // in the order of external_editor_values()
    // Editor
    QComboBox* editor_font_family = nullptr;
    QLineEdit* editor_bg = nullptr;
    QLineEdit* editor_fg = nullptr;
    QLineEdit* line_number_bg = nullptr;
    QLineEdit* line_number_fg = nullptr;
    QSpinBox* editor_font_size = nullptr;
    QSpinBox* editor_tab_size = nullptr;
    QCheckBox* autocomplete = nullptr;
    QCheckBox* autocomplete_as_you_type = nullptr;
    // Canvas
    QDoubleSpinBox* zoom_step = nullptr;
    QDoubleSpinBox* zoom_min = nullptr;
    QDoubleSpinBox* zoom_max = nullptr;
    QSpinBox* scroll_step = nullptr;
    // Colors
    QHash<QString, QLineEdit*> color_pickers;
    QHash<QString, QLabel*> color_previews;
    QHash<QString, QPushButton*> color_choose_buttons;
    QHash<QString, QPushButton*> color_reset_buttons;
    QHash<QString, QString> _temp_colors;
    // AI Prompt
    QPlainTextEdit* ai_prompt = nullptr;
    QLabel* char_count = nullptr;
    QPushButton* ai_reset_button = nullptr;
    // The "Choose" button beside each colour field of General and Editor.
    QHash<QLineEdit*, QPushButton*> choose_buttons;

    QPushButton* reset_button = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* cancel_button = nullptr;

    static const QStringList& external_editor_values();

    void _load_to_ui();
    Values _ui_to_settings() const;
    void _apply();
    void _reset();
    void _pick_color(QLineEdit* field);
    void _pick_color_with_preview(QLineEdit* field, const QString& kind, QLabel* preview);
    void _reset_color_with_preview(QLineEdit* field, const QString& kind, QLabel* preview);
    void _reset_ai_prompt();
    void _update_char_count();

private:
    QWidget* _build_general();
    QWidget* _build_editor();
    QWidget* _build_colors();
    QWidget* _build_ai_prompt();
    QWidget* _build_canvas();
    QWidget* _color_field(QLineEdit*& field);
    QComboBox* _font_box();
    QColor _default_color(const QString& kind) const;
    static void _fill_preview(QLabel* preview, const QString& color);

    SettingsDialogHooks hooks_;
};
