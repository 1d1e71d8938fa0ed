<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TSetupWizard</name>
    <message>
        <source>Průvodce nastavením programu Kavelo</source>
        <translation>Kavelo Setup Wizard</translation>
    </message>
    <message>
        <source>Vítejte</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>Tento průvodce připraví nastavení programu Kavelo. Zvolte složku pro ukládání obrázků, typ fotoaparátu a, je-li připojeno, zařízení živého obrazu; ostatní nastavení dostanou výchozí hodnoty a lze je později změnit v dialogu Nastavení.</source>
        <translation>This wizard prepares the settings of Kavelo. Choose the folder for saved pictures, the camera type and, when one is connected, the live video device; all other settings get their defaults and can be changed later in the Settings dialog.</translation>
    </message>
    <message>
        <source>Složka pro obrázky</source>
        <translation>Picture folder</translation>
    </message>
    <message>
        <source>Do této složky se budou obrázky ukládat. Chybějící složka bude vytvořena.</source>
        <translation>Pictures will be saved to this folder. A missing folder will be created.</translation>
    </message>
    <message>
        <source>Procházet...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Fotoaparát</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Vyberte typ připojeného fotoaparátu.</source>
        <translation>Choose the type of the connected camera.</translation>
    </message>
    <message>
        <source>Živý obraz fotoaparátu se vybírá v panelu programu Kavelo, který fotoaparát používá.</source>
        <translation>The camera's live view is chosen in Kavelo's camera panel, which is using the camera.</translation>
    </message>
    <message>
        <source>Složku nelze vytvořit:</source>
        <translation>The folder cannot be created:</translation>
    </message>
    <message>
        <source>Živý obraz</source>
        <translation>Live image</translation>
    </message>
    <message>
        <source>Vyberte zařízení, do kterého je zapojen videovýstup fotoaparátu, jeho TV normu a vstup. Změny se projeví v náhledu hned.</source>
        <translation>Choose the capture device the camera's video output is connected to, its TV standard and its input. The preview shows each change at once.</translation>
    </message>
    <message>
        <source>Výchozí nastavení zařízení:</source>
        <translation>Default device settings:</translation>
    </message>
    <message>
        <source>Obnovit</source>
        <translation>Restore</translation>
    </message>
</context>
</TS>
