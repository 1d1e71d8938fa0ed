<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmSetup</name>
    <message>
        <source>Nastavení</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Profily</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>Fotoaparát</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Složky</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Živý obraz</source>
        <translation>Live image</translation>
    </message>
    <message>
        <source>Profil</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Uložit aktuální nastavení do profilu:</source>
        <translation>Save current settings to profile:</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Mikroskop</source>
        <translation>Microscope</translation>
    </message>
    <message>
        <source>Makro</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>Vlastní</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Výchozí nastavení profilů:</source>
        <translation>Default profile settings:</translation>
    </message>
    <message>
        <source>Obnovit</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Typ fotoaparátu:</source>
        <translation>Camera type:</translation>
    </message>
    <message>
        <source>zachovat obrázek na paměťové kartě</source>
        <translation>Keep the image on memory card</translation>
    </message>
    <message>
        <source>Složka pro ukládání obrázků</source>
        <translation>Folder for saved images</translation>
    </message>
    <message>
        <source>Provedená nastavení se projeví až při dalším spuštění programu.</source>
        <translation>Changes will take affect at next start of the program.</translation>
    </message>
    <message>
        <source>Upřesnit...</source>
        <translation>Advanced...</translation>
    </message>
    <message>
        <source>Výchozí nastavení zařízení:</source>
        <translation>Default device settings:</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <source>&amp;Storno</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Průvodce</source>
        <translation>Wizard</translation>
    </message>
    <message>
        <source>Vyberte adresář</source>
        <translation>Select folder</translation>
    </message>
</context>
</TS>
