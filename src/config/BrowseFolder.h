#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The folder picker: a folder dialog with a title, folders only, and a
// status line with the selected path, placed over the window in front (see
// BrowseFolderRules.h). Every folder it lists is a file-system folder, so
// its OK button follows the dialog's own rule.
class TBrowseFolder : public QObject {
    Q_OBJECT
public:
    // owner: the window the dialog belongs to.
    explicit TBrowseFolder(QWidget* owner);

    QString Directory;                 // the chosen folder; preselected when set
    QString Title;
    bool ShowPathInStatusArea = true;  // the status line under the list

    // Shows the dialog; true with Directory set when a folder was chosen,
    // false (Directory unchanged) on Cancel.
    bool Execute();

    // The status line's text for a selected path.
    static QString StatusText(const QString& path);

private:
    QWidget* owner_;
};
