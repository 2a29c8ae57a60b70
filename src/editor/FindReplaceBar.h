#pragma once

#include <QRegularExpression>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The find-and-replace bar of an editor window. Every search (Next, Previous, Replace,
// Replace All, Count) uses the pattern built from the text and the three options.
class FindReplaceBar : public QWidget {
    Q_OBJECT
public:
    enum class Tone { Neutral, Warning, Error, Success };

    explicit FindReplaceBar(QPlainTextEdit* editor, QWidget* parent = nullptr);

    void on_find_text_changed();
    // The pattern, or nothing after a pattern error (the status then says why).
    std::optional<QRegularExpression> build_search_pattern(const QString& text);
    QRegularExpression::PatternOptions get_search_flags() const;

    void find_next();
    void find_previous();
    void replace_current();
    void replace_all();
    void count_matches();

    QLineEdit* find_input = nullptr;
    QLineEdit* replace_input = nullptr;
    QPushButton* find_next_btn = nullptr;
    QPushButton* find_prev_btn = nullptr;
    QPushButton* replace_btn = nullptr;
    QPushButton* replace_all_btn = nullptr;
    QPushButton* count_btn = nullptr;
    QPushButton* close_btn = nullptr;
    QCheckBox* match_case_cb = nullptr;
    QCheckBox* whole_word_cb = nullptr;
    QCheckBox* regex_cb = nullptr;
    QLabel* status_label = nullptr;

    Tone status_tone() const { return tone_; }
    static QString tone_colour(Tone tone);

signals:
    // The close button or Escape was pressed; the window hides the bar.
    void close_requested();

protected:
    // Escape in the bar closes it (the fields do not take Escape themselves).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _set_status(const QString& text);
    void _set_status(const QString& text, Tone tone);
    void _select(int start, int length);
    std::pair<int, int> _first_match(const QRegularExpression& pattern, int from) const;
    // the find field's pattern; nothing (and the reason on the status line) when it has none
    std::optional<QRegularExpression> _needle_pattern();
    bool _show_match(std::pair<int, int> match, const QString& needle);
    QList<std::pair<int, int>> _all_matches(const QRegularExpression& pattern) const;

    QPlainTextEdit* editor_;
    Tone tone_ = Tone::Neutral;
};
