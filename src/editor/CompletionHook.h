#pragma once

// What the editor needs from a completion popup. The editor forwards Escape, Tab,
// Return, Enter, Up and Down to it while it is visible; the popup itself is built
// elsewhere and installed with PyCodeEditor::set_autocomplete.
class CompletionHook {
public:
    virtual ~CompletionHook() = default;
    virtual bool is_visible() const = 0;
    // Disarms and hides the popup.
    virtual void deactivate() = 0;
    virtual void complete_selected() = 0;
    virtual void select_previous() = 0;
    virtual void select_next() = 0;
    // The "autocomplete" setting, applied whenever the window loads its code.
    virtual void set_enabled(bool enabled) = 0;
};
