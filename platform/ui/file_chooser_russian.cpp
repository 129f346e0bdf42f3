// The file chooser in Russian, as the sheets that open it: Qt's own texts from its Russian
// catalogue and the few it lacks from us, file types from the MIME database's Russian names, and
// the columns Qt fills by the system's locale (sizes and dates) in Russian forms.
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>
#include <iterator>

#include "ui_internal.h"

namespace platform::ui {
namespace {

QLocale Russian() { return QLocale(QLocale::Russian, QLocale::Russia); }

// The few texts of the chooser that Qt's Russian catalogue lacks.
class ChooserTexts : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const struct {
            const char* context;
            const char* source;
            const char16_t* text;
        } kTexts[] = {
            {"QFileSystemModel", "Computer", u"Компьютер"},
            {"QAbstractFileIconProvider", "Folder", u"Папка"},
            {"QAbstractFileIconProvider", "Shortcut", u"Ссылка"},
            {"QAbstractFileIconProvider", "Drive", u"Диск"},
        };
        for (const auto& t : kTexts)
            if (context && source && std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0)
                return QString::fromUtf16(t.text);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

// Qt's catalogue with our additions, and Russian as the process's default locale, which the type
// names of files (from the system's MIME database) follow. They stay once set: taking them away
// would turn the texts of windows still open back to English.
void RussianQtTextsInstall()
{
    static QTranslator catalogue;
    static ChooserTexts additions;
    static const bool installed = [] {
        QLocale::setDefault(Russian());
        if (catalogue.load(Russian(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&catalogue);
        return QCoreApplication::installTranslator(&additions);
    }();
    (void)installed;
}

// A file's size as a Russian file list writes it: bytes below a kilobyte, else kilobytes,
// megabytes and so on (of 1024) with two decimals after a comma.
QString SizeText(qint64 bytes)
{
    static const char16_t* const kUnits[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" байт");
    double value = double(bytes) / 1024;
    size_t unit = 0;
    for (; value >= 1024 && unit + 1 < std::size(kUnits); ++unit) value /= 1024;
    return Russian().toString(value, 'f', 2) + u' ' + QString::fromUtf16(kUnits[unit]);
}

// The chooser's file list: sizes and dates as Russian writes them, whatever the system's locale
// (Qt takes the system's for these two columns).
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3) return Russian().toString(files->lastModified(source), QLocale::ShortFormat);
        return files->isDir(source) ? QString() : SizeText(files->size(source));
    }
};

}  // namespace

QFileDialog* RussianFileChooser(QWidget* owner, const QString& filters)
{
    // Before the chooser is made: it names its side bar's places as it is made.
    RussianQtTextsInstall();
    auto* chooser = new QFileDialog(owner, QString(), QString(), filters);
    // Qt's own chooser, so that its texts are ours and the catalogue's rather than the desktop's.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setLocale(Russian());
    chooser->setProxyModel(new RussianFileColumns(chooser));
    return chooser;
}

}  // namespace platform::ui
