#pragma once

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>

// File-tree icons from assets/image, chosen by folder or by suffix.
//
// The file-system model may ask for icons from its gatherer thread, so every icon is
// loaded once at construction and only read afterwards.
class CustomIconProvider : public QFileIconProvider {
public:
    CustomIconProvider();

    QIcon icon(const QFileInfo& info) const override;
    using QFileIconProvider::icon;

    // The image file named for an entry ("folder.png", "python_icon.png", ...).
    static QString icon_file_for(const QFileInfo& info);

private:
    QHash<QString, QIcon> icons_;
};
