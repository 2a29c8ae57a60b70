/*
 * Builds an item's tooltip as one HTML string, appended section by section from top to bottom.
 * Sections whose data is empty are left out, and long texts and lists are shortened. Besides the
 * item's own fields it reads the parent, the children and the scene's inheritance table, and it
 * asks ItemCode for the signature and parameters. Nothing is changed or cached, so each call
 * reflects the current state.
 */
#include "canvas/ItemTooltip.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemCode.h"
#include "canvas/ItemKinds.h"

namespace {
// Ends with its own line break, so the section after it starts on a new line.
const QString SEP = QStringLiteral("----------------------------------------<br>");

// Shortens only when the full text exceeds the limit. With 60, 57 and 60, a text of 60 characters
// stays whole, while one of 61 becomes 57 characters plus "...", again 60. Newlines turn into
// spaces one for one, so the lengths hold.
QString cut_preview(const QString& text, int take, int cut_to, int limit) {
    QString preview = text.left(take);
    preview.replace('\n', ' ');
    if (text.size() > limit)
        preview = preview.left(cut_to) + "...";
    return preview;
}
} // namespace

QString ItemTooltip::build(const BaseItem& item) {
    // Escaping comes after any shortening; the other way round, a cut could split an entity such
    // as "&amp;" and show its remains.
    auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString t;
    t.reserve(512);
    t += "<html><b>Title:</b> " + esc(item.title) + "<br>";
    t += "========================================<br>";
    if (item.line > 0)
        t += "<b>Line:</b> " + QString::number(item.line) + "<br>" + SEP;
    if (item.item_lock)
        t += "<font color='red'><b>[LOCKED]</b></font> - Cannot move or modify<br>" + SEP;
    if (item.item_suppress)
        t += "<font color='orange'><b>[SUPPRESSED]</b></font> - This Item Will Not Be Merged<br>" + SEP;
    if (!item.item_modifire.isEmpty())
        t += "<b>[" + esc(item.item_modifire.toUpper()) + "]</b><br>" + SEP;
    t += "<b>Type:</b> " + esc(item.item_type) + "<br>";
    t += "<b>ID:</b> " + esc(item.item_id()) + "<br>";
    if (!item.module_id.isEmpty())
        t += "<b>Module ID:</b> " + esc(item.module_id) + "<br>";
    if (!item.author.isEmpty())
        t += "<b>Author:</b> " + esc(item.author) + "<br>";
    if (!item.created_at.isEmpty())
        t += "<b>Created:</b> " + esc(item.created_at) + "<br>";
    if (!item.revision.isEmpty())
        t += "<b>Revision:</b> " + esc(item.revision) + "<br>";
    if (const BaseItem* p = item.parent_base_item())
        t += "<b>Parent:</b> " + esc(p->title) + " [" + esc(p->item_type) + "]<br>";
    if (!item.children.isEmpty()) {
        t += SEP + "<b>Children (" + QString::number(item.children.size()) + "):</b><br>";
        // At most five children are listed and the rest are counted: seven children give five
        // lines and "... and 2 more".
        for (int i = 0; i < item.children.size() && i < 5; ++i) {
            const BaseItem* c = item.children[i];
            t += "&nbsp;&nbsp;- " + esc(c->title) + " [" + esc(c->item_type) + "]";
            // A child shows one mark at most, and the lock wins over suppression. The item itself,
            // further up, can show both.
            if (c->item_lock)
                t += " <font color='red'>[LOCKED]</font>";
            else if (c->item_suppress)
                t += " <font color='orange'>[SUPPRESSED]</font>";
            t += "<br>";
        }
        if (item.children.size() > 5)
            t += "&nbsp;&nbsp;- ... and " + QString::number(item.children.size() - 5) + " more<br>";
    }
    if (ItemKinds::is_class_like(item.item_type)) {
        // An item without a scene skips this section. The table is looked up by the class's title,
        // not by its item ID.
        if (const DesignScene* s = item.design_scene()) {
            auto it = s->inheritance_relations.constFind(item.title);
            if (it != s->inheritance_relations.constEnd() && !it->isEmpty()) {
                const QList<QVariantMap>& heirs = *it;
                t += SEP + "<b>👶 Inherited by (Child Classes):</b><br>";
                for (int i = 0; i < heirs.size() && i < 5; ++i) {
                    const QVariantMap& h = heirs[i];
                    t += "&nbsp;&nbsp;- " + esc(h.value("title").toString()) + " [" + esc(h.value("type").toString()) + "]";
                    const QString module = h.value("module").toString();
                    if (!module.isEmpty())
                        t += " <span style='color:#888;'>(" + esc(module) + ")</span>";
                    t += "<br>";
                }
                if (heirs.size() > 5)
                    t += "&nbsp;&nbsp;- ... and " + QString::number(heirs.size() - 5) + " more<br>";
            }
        }
    }
    const QString trimmed = item.code.trimmed();
    if (!trimmed.isEmpty()) {
        // Parameters are looked for only once a signature was found, so code without one goes
        // straight to the preview of its first line.
        if (const auto sig = ItemCode::signature(item.code, item.item_type)) {
            t += SEP + "<b>Signature:</b> " + esc(*sig) + "<br>";
            if (const auto params = ItemCode::parameters(item.code, item.item_type)) {
                // An empty list is reported as "None", whereas no result at all leaves the
                // parameters out.
                if (params->trimmed().isEmpty()) {
                    t += "<b>Parameters:</b> None<br>";
                } else {
                    t += "<b>Parameters:</b><br>";
                    // Blank pieces are skipped, so "a, b," gives two lines rather than three.
                    for (const QString& part : params->split(','))
                        if (!part.trimmed().isEmpty())
                            t += "&nbsp;&nbsp;- <b>" + esc(part.trimmed()) + "</b><br>";
                }
            }
        }
        // Searched in the trimmed code, so leading blank lines don't count as the first line.
        // Without a newline, the whole text is that line.
        const int nl = trimmed.indexOf('\n');
        QString first = (nl < 0 ? trimmed : trimmed.left(nl)).trimmed();
        // 47 characters plus the three dots make 50, the longest line shown uncut.
        if (first.size() > 50)
            first = first.left(47) + "...";
        t += SEP + "<b>Code:</b> " + esc(first) + "<br>";
        // Only code of several lines gets a count. "a\nb\n" is trimmed to "a\nb", whose single
        // newline gives 2 lines.
        if (nl >= 0)
            t += "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;(" + QString::number(trimmed.count('\n') + 1) + " lines)<br>";
    }
    if (!item.docstring.isEmpty())
        t += "<b>Docstring:</b> " + esc(cut_preview(item.docstring, 60, 57, 60)) + "<br>";
    if (!item.item_tag.isEmpty())
        t += "<b>Tag:</b> " + esc(item.item_tag) + "<br>";
    if (!item.comment.isEmpty())
        t += "<b>Comment:</b> " + esc(cut_preview(item.comment, 50, 47, 50)) + "<br>";
    t += "</html>";
    return t;
}

