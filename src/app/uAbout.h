#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;
class QPushButton;

// The product picture of the about box, 317 by 190, drawn in code.
QImage MakeAboutPicture();

// The about box: product picture, build number and version.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // Reads the build number from the executable at exePath; empty means the
    // running program.
    explicit TfrmAbout(QWidget* parent = nullptr, const QString& exePath = QString());

    QLabel* imgProduct;
    QLabel* Label1; // "Build: N"
    QLabel* Label2; // the version
    QPushButton* btnOk;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();

    bool placed_ = false;
};
