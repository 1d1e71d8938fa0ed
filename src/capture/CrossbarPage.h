#pragma once

#include "capture/PropertyPage.h"

class QComboBox;

// A crossbar's routing: for the chosen output, the input routed to it. A
// route is made at once and stays, whatever closes the frame.
class TCrossbarPage final : public TPropertyPage {
protected:
    QString Title() const override { return QStringLiteral("Crossbar"); }
    bool Build(TPropertyPageDialog& dialog) override;

private:
    void FillInputs();

    std::shared_ptr<IAMCrossbar> crossbar_;
    QComboBox* outputs_ = nullptr;
    QComboBox* inputs_ = nullptr;
};

// "Video Composite In", "Video SVideo In", ... as the platform names connector types.
QString ConnectorTypeName(long type, bool input);
