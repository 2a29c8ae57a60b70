/*
 * Builds the text of a new Python project in memory: the folders to create and the files to put in
 * them, each a relative path with its bytes. Nothing here touches the disk; a caller creates the
 * folders first and then writes the files. The short texts are string literals here, while the
 * three Python templates and the long licence texts are read from the program's Qt resources. The
 * project name goes unescaped into paths, Python, TOML and Markdown alike, so it must be checked
 * as a package name beforehand. Description and author may be free text, and are made fit for TOML
 * where they enter pyproject.toml.
 */
#include "scaffold/ProjectTemplates.h"

#include <QFile>

// Outside any namespace, as Qt's resource initialiser must be.
static void init_templates() {
    // The argument is the base name of the .qrc file, not a path. The explicit call matters when
    // the resources are linked in from a static library, where the linker may drop their automatic
    // registration and the ":/scaffold/" paths would then not be found.
    Q_INIT_RESOURCE(templates);
}

namespace {

// A template kept as a file of its own in the program's resources.
QString resource_text(const QString& name) {
    // A static local is initialised once, on the first call, and C++ guards that against several
    // threads. The comma expression runs the registration and yields true; the variable exists
    // only for that effect, hence the Q_UNUSED below.
    static const bool ready = (init_templates(), true);
    Q_UNUSED(ready);
    QFile file(QStringLiteral(":/scaffold/") + name);
    // A resource that cannot be opened gives an empty string and no message. A template file then
    // comes out empty, and a licence keeps just its opening notice, so a renamed resource has to
    // be renamed in the callers here too.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces each "{name}" in the template with the project name. Plain text replacement is used
// instead of arg(), so percent signs and other braces in the Python code, such as those of format
// strings, stay as they are. With the name "demo", "import {name}" becomes "import demo".
QString python_template(const QString& file, const QString& name) {
    return resource_text(file).replace(QLatin1String("{name}"), name);
}

} // namespace

// The texts must equal those compared in license_text() letter for letter: a choice that is added
// or respelled here alone falls through to "No license selected." there. The README also prints
// the choice, followed by the word "License".
QStringList ProjectTemplates::license_choices() {
    return {"MIT", "Apache 2.0", "GPL v3", "BSD 3-Clause"};
}

// Paths are relative to the project folder, with forward slashes. "src/" is not listed by itself,
// so the caller must create missing parents. The subfolders that files() writes into, which are
// src/<name>, tests and docs, are all in this list; a file added there in a new folder needs its
// folder here.
QStringList ProjectTemplates::folders(const QString& name) {
    return {"src/" + name, "tests", "docs", "assets", "assets/icons", "assets/images"};
}

// Pairs each relative path with its complete content, as UTF-8 whatever the system's encoding is.
// For the name "demo" this includes "src/demo/__init__.py", "demo.py" and "demo.oop". Several
// entries depend on each other by name: pyproject.toml refers to README.md and LICENSE, and the
// README to requirements.txt and LICENSE, so a renamed path must be changed in those texts as
// well.
std::vector<ProjectTemplates::File> ProjectTemplates::files(const ProjectInfo& info) {
    const QString& n = info.name;
    return {
        {"README.md", readme(n, info.description, info.license).toUtf8()},
        {"LICENSE", license_text(info.license, info.author, info.year).toUtf8()},
        {".gitignore", gitignore().toUtf8()},
        {"pyproject.toml", pyproject(n, info.description, info.author).toUtf8()},
        {"requirements.txt", requirements().toUtf8()},
        {"src/" + n + "/__init__.py", package_init(n).toUtf8()},
        // The README's "python -m unittest -v" and "python -m <name>" work in the
        // project folder once the design is merged into src/<name>.
        {"src/" + n + "/__main__.py", package_main(n).toUtf8()},
        {"tests/__init__.py", tests_init(n).toUtf8()},
        {n + ".py", root_runner(n).toUtf8()},
        // An empty project file stands for an empty design until the first save.
        {n + ".oop", QByteArray()},
        {"docs/index.md", docs_index(n, info.description).toUtf8()},
    };
}

// An empty description is replaced by a placeholder sentence, so the heading is never followed by
// a gap. Other descriptions go in unchanged, line breaks and Markdown included.
QString ProjectTemplates::readme(const QString& name, const QString& description, const QString& license) {
    const QString text =
        description.isEmpty() ? QStringLiteral("A short description of the project.") : description;
    // The marker %1 stands twice, in the title and in the "python -m" command, and one argument
    // fills both.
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
               "in the Software without restriction, including without limitation the rights\n"
               "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
               "copies of the Software, and to permit persons to whom the Software is\n"
               "furnished to do so, subject to the following conditions:\n"
               "\n"
               "The above copyright notice and this permission notice shall be included in all\n"
               "copies or substantial portions of the Software.\n"
               "\n"
               "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
               "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
               "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
               "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
               "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
               "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
               "SOFTWARE.\n";
    // The blank line before the resource text separates the notice, which carries year and author,
    // from the licence itself, which is appended unchanged.
    if (choice == QLatin1String("Apache 2.0"))
        return "Apache License\n"
               "Version 2.0\n"
               "\n"
               "Copyright " + y + " " + author + "\n"
               "\n"
               "Licensed under the Apache License, Version 2.0 (the \"License\");\n"
               "you may not use this file except in compliance with the License.\n"
               "You may obtain a copy of the License at\n"
               "\n"
               "    http://www.apache.org/licenses/LICENSE-2.0\n"
               "\n"
               "Unless required by applicable law or agreed to in writing, software\n"
               "distributed under the License is distributed on an \"AS IS\" BASIS,\n"
               "WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.\n"
               "See the License for the specific language governing permissions and\n"
               "limitations under the License.\n"
               "\n" + resource_text("Apache-2.0.txt");
    // Built like the Apache text: the notice with year and author first, then the full licence
    // from its resource.
    if (choice == QLatin1String("GPL v3"))
        return "GNU GENERAL PUBLIC LICENSE\n"
               "Version 3\n"
               "\n"
               "Copyright (C) " + y + " " + author + "\n"
               "\n"
               "This program is free software: you can redistribute it and/or modify\n"
               "it under the terms of the GNU General Public License as published by\n"
               "the Free Software Foundation, either version 3 of the License, or\n"
               "(at your option) any later version.\n"
               "\n"
               "This program is distributed in the hope that it will be useful,\n"
               "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
               "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the\n"
               "GNU General Public License for more details.\n"
               "\n"
               "You should have received a copy of the GNU General Public License\n"
               "along with this program.  If not, see <https://www.gnu.org/licenses/>.\n"
               "\n" + resource_text("GPL-3.0.txt");
    if (choice == QLatin1String("BSD 3-Clause"))
        return "BSD 3-Clause License\n"
               "\n"
               "Copyright (c) " + y + ", " + author + "\n"
               "All rights reserved.\n"
               "\n"
               "Redistribution and use in source and binary forms, with or without\n"
               "modification, are permitted provided that the following conditions are met:\n"
               "\n"
               "1. Redistributions of source code must retain the above copyright notice, this\n"
               "   list of conditions and the following disclaimer.\n"
               "\n"
               "2. Redistributions in binary form must reproduce the above copyright notice,\n"
               "   this list of conditions and the following disclaimer in the documentation\n"
               "   and/or other materials provided with the distribution.\n"
               "\n"
               "3. Neither the name of the copyright holder nor the names of its\n"
               "   contributors may be used to endorse or promote products derived from\n"
               "   this software without specific prior written permission.\n"
               "\n"
               "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\"\n"
               "AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE\n"
               "IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE\n"
               "DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE\n"
               "FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL\n"
               "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR\n"
               "SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER\n"
               "CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY,\n"
               "OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE\n"
               "OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.\n";
    // clang-format on
    return QStringLiteral("No license selected.\n");
}

// Patterns ending in a slash match folders only, at any depth. "*.py[cod]" covers .pyc, .pyo and
// .pyd. ".*.oop.lock" needs the leading dot, so it matches ".demo.oop.lock" while the project file
// "demo.oop" itself stays under version control.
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
                          ".coverage\n"
                          // what Quorvin itself leaves beside the project: the open
                          // project's lock, the merge record, the backups sync makes
                          ".*.oop.lock\n"
                          ".quorvin-merge.json\n"
                          "*.bak\n");
}

// Makes free text fit between the double quotes of a one-line TOML basic string; the caller
// supplies the quotes. The result has no line break and no double quote, and its backslashes are
// doubled. Example: say "hi", a Windows line end, then C:\x becomes say 'hi' C:\\x on one line.
// The change loses information, since quotes and line breaks cannot be recovered from the result.
QString ProjectTemplates::toml_safe(const QString& text) {
    QString out;
    // Only a starting size: each backslash adds one character, and the string grows by itself when
    // that exceeds the reserve.
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            // A Windows line end is one line break, so it becomes one blank.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            // A carriage return without a line feed comes here too. In "a\r\nb" the index has been
            // moved onto the line feed, the loop then steps past it, and the result is "a b" with
            // one blank.
            out += u' ';
        } else if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            // The two Unicode separators lie far above the control range tested further down, so
            // they have to be named here. Consecutive line feeds are not merged: two give two
            // blanks.
            out += u' ';
        } else if (c == u'"') {
            // A double quote would end the string early. It is turned into an apostrophe, which
            // needs no escape in a basic string.
            out += u'\'';
        } else if (c == u'\\') {
            // A lone backslash would start an escape and break the file.
            out += QStringLiteral("\\\\");
        } else if (c != u'\t' && (c.unicode() < 0x20 || c.unicode() == 0x7f)) {
            // TOML refuses control characters in a basic string.
            out += u' ';
        } else {
            // Tabs arrive here because TOML allows them in a basic string. Characters outside the
            // basic plane are two QChar units, both copied in order, so they stay whole.
            out += c;
        }
    }
    return out;
}

// Description and author pass through toml_safe(), the name does not, which relies on it being a
// plain package name. An empty description gives an empty string, with no placeholder as in the
// README. Both setuptools entries point to "src", where folders() puts the package; the three must
// change together. The single arg() call with all values keeps a "%3" typed into the description
// from being replaced by the author.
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

// Holds only a comment, so that the README's "pip install -r requirements.txt" finds its file
// although there is nothing to install yet.
QString ProjectTemplates::requirements() {
    return QStringLiteral("# Add dependencies here\n");
}

// The name becomes the module's docstring. The version is written here and again in pyproject();
// neither is derived from the other, so both start at 0.1.0 and have to be changed together.
QString ProjectTemplates::package_init(const QString& name) {
    return "\"\"\"\n" + name + "\n\"\"\"\n\n__version__ = \"0.1.0\"\n";
}

// Uses its own placeholder for an empty description. Line breaks in the description are kept,
// since Markdown, unlike the TOML string, can hold them.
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

// Content of src/<name>/__main__.py, the file Python runs when the package is started with "python
// -m".
QString ProjectTemplates::package_main(const QString& name) {
    return python_template(QStringLiteral("package_main.py"), name);
}

// Content of tests/__init__.py, which makes the tests folder a package that unittest's discovery
// can enter from the project folder.
QString ProjectTemplates::tests_init(const QString& name) {
    return python_template(QStringLiteral("tests_init.py"), name);
}

// Content of <name>.py beside src/. "python -m" searches the current folder first, so the README's
// command, given in the project folder, finds this file and not the package of the same name below
// src/.
QString ProjectTemplates::root_runner(const QString& name) {
    return python_template(QStringLiteral("root_runner.py"), name);
}
