#include "scaffold/ProjectTemplates.h"

QStringList ProjectTemplates::license_choices() {
    return {"MIT", "Apache 2.0", "GPL v3", "BSD 3-Clause"};
}

QStringList ProjectTemplates::folders(const QString& name) {
    return {"src/" + name, "tests", "docs", "assets", "assets/icons", "assets/images"};
}

std::vector<ProjectTemplates::File> ProjectTemplates::files(const ProjectInfo& info) {
    const QString& n = info.name;
    return {
        {"README.md", readme(n, info.description, info.license).toUtf8()},
        {"LICENSE", license_text(info.license, info.author, info.year).toUtf8()},
        {".gitignore", gitignore().toUtf8()},
        {"pyproject.toml", pyproject(n, info.description, info.author).toUtf8()},
        {"requirements.txt", requirements().toUtf8()},
        {"src/" + n + "/__init__.py", package_init(n).toUtf8()},
        {"tests/__init__.py", QByteArray()},
        // An empty project file stands for an empty design until the first save.
        {n + ".oop", QByteArray()},
        {"docs/index.md", docs_index(n, info.description).toUtf8()},
    };
}

QString ProjectTemplates::readme(const QString& name, const QString& description, const QString& license) {
    const QString text =
        description.isEmpty() ? QStringLiteral("A short description of the project.") : description;
    return QStringLiteral("# %1\n"
                          "\n"
                          "%2\n"
                          "\n"
                          "## Installation\n"
                          "\n"
                          "```bash\n"
                          "python -m venv .venv\n"
                          "```\n"
                          "\n"
                          "### Activate environment\n"
                          "\n"
                          "#### Linux/macOS\n"
                          "```bash\n"
                          "source .venv/bin/activate\n"
                          "```\n"
                          "\n"
                          "#### Windows\n"
                          "```bash\n"
                          ".venv\\Scripts\\activate\n"
                          "```\n"
                          "\n"
                          "### Install dependencies\n"
                          "```bash\n"
                          "pip install -r requirements.txt\n"
                          "```\n"
                          "\n"
                          "## Usage\n"
                          "\n"
                          "```bash\n"
                          "python -m %1\n"
                          "```\n"
                          "\n"
                          "## Development\n"
                          "\n"
                          "### Run tests\n"
                          "```bash\n"
                          "python -m unittest -v\n"
                          "```\n"
                          "\n"
                          "## Project Structure\n"
                          "\n"
                          "- src/\n"
                          "- tests/\n"
                          "- docs/\n"
                          "- assets/icons/\n"
                          "- assets/images/\n"
                          "- Quorvin/\n"
                          "\n"
                          "## License\n"
                          "This project is licensed under the %3 License. See LICENSE.\n")
        // One multi-argument call, so a "%1" typed into the description stays as it is.
        .arg(name, text, license);
}

QString ProjectTemplates::license_text(const QString& choice, const QString& author, int year) {
    const QString y = QString::number(year);
    // clang-format off
    if (choice == QLatin1String("MIT"))
        return "MIT License\n"
               "\n"
               "Copyright (c) " + y + " " + author + "\n"
               "\n"
               "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
               "of this software and associated documentation files (the \"Software\"), to deal\n"
               "in the Software without restriction...\n";
    if (choice == QLatin1String("Apache 2.0"))
        return "Apache License\n"
               "Version 2.0\n"
               "\n"
               "Copyright " + y + " " + author + "\n"
               "\n"
               "Licensed under the Apache License, Version 2.0 (the \"License\");\n"
               "...\n";
    if (choice == QLatin1String("GPL v3"))
        return "GNU GENERAL PUBLIC LICENSE\n"
               "Version 3\n"
               "\n"
               "Copyright (C) " + y + " " + author + "\n"
               "...\n";
    if (choice == QLatin1String("BSD 3-Clause"))
        return "BSD 3-Clause License\n"
               "\n"
               "Copyright (c) " + y + ", " + author + "\n"
               "All rights reserved.\n"
               "...\n";
    // clang-format on
    return QStringLiteral("No license selected.\n");
}

QString ProjectTemplates::gitignore() {
    return QStringLiteral("__pycache__/\n"
                          "__oopcache__/\n"
                          "*.py[cod]\n"
                          "*.pyd\n"
                          "*.so\n"
                          "*.egg-info/\n"
                          "dist/\n"
                          "build/\n"
                          ".venv/\n"
                          "venv/\n"
                          "env/\n"
                          ".vscode/\n"
                          ".idea/\n"
                          ".DS_Store\n"
                          "Thumbs.db\n"
                          ".pytest_cache/\n"
                          ".coverage\n");
}

QString ProjectTemplates::toml_safe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            // A Windows line end is one line break, so it becomes one blank.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += u' ';
        } else if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += u' ';
        } else if (c == u'"') {
            out += u'\'';
        } else if (c == u'\\') {
            // A lone backslash would start an escape and break the file.
            out += QStringLiteral("\\\\");
        } else if (c != u'\t' && (c.unicode() < 0x20 || c.unicode() == 0x7f)) {
            // TOML refuses control characters in a basic string.
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

QString ProjectTemplates::pyproject(const QString& name, const QString& description, const QString& author) {
    return QStringLiteral("[build-system]\n"
                          "requires = [\"setuptools>=68\", \"wheel\"]\n"
                          "build-backend = \"setuptools.build_meta\"\n"
                          "\n"
                          "[project]\n"
                          "name = \"%1\"\n"
                          "version = \"0.1.0\"\n"
                          "description = \"%2\"\n"
                          "readme = \"README.md\"\n"
                          "requires-python = \">=3.10\"\n"
                          "authors = [\n"
                          "  { name = \"%3\" }\n"
                          "]\n"
                          "license = { file = \"LICENSE\" }\n"
                          "\n"
                          "[tool.setuptools]\n"
                          "package-dir = {\"\" = \"src\"}\n"
                          "\n"
                          "[tool.setuptools.packages.find]\n"
                          "where = [\"src\"]\n")
        .arg(name, toml_safe(description), toml_safe(author));
}

QString ProjectTemplates::requirements() {
    return QStringLiteral("# Add dependencies here\n");
}

QString ProjectTemplates::package_init(const QString& name) {
    return "\"\"\"\n" + name + "\n\"\"\"\n\n__version__ = \"0.1.0\"\n";
}

QString ProjectTemplates::docs_index(const QString& name, const QString& description) {
    const QString text = description.isEmpty() ? QStringLiteral("Describe your project here.") : description;
    return QStringLiteral("# %1 Documentation\n"
                          "\n"
                          "## Overview\n"
                          "%2\n"
                          "\n"
                          "## Getting Started\n"
                          "See README.md for installation and usage.\n")
        .arg(name, text);
}
