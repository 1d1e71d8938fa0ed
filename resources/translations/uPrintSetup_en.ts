<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmPrintSetup</name>
    <message>
        <source>Nastavení tisku</source>
        <translation>Print setup</translation>
    </message>
    <message>
        <source>Nastavení tisku stránky</source>
        <translation>Image print mode</translation>
    </message>
    <message>
        <source>Přizpůsobit velikost</source>
        <translation>Fit to page</translation>
    </message>
    <message>
        <source>Původní velikost</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>Vlastní velikost</source>
        <translation>Custom size</translation>
    </message>
    <message>
        <source>Orientace stránky</source>
        <translation>Page orientation</translation>
    </message>
    <message>
        <source>na výšku</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>na šířku</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>Okraje</source>
        <translation>Margins</translation>
    </message>
    <message>
        <source>Horní:</source>
        <translation>Top:</translation>
    </message>
    <message>
        <source>Levý:</source>
        <translation>Left:</translation>
    </message>
    <message>
        <source>Pravý:</source>
        <translation>Right:</translation>
    </message>
    <message>
        <source>Spodní:</source>
        <translation>Bottom:</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Informace</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Jméno obrázku</source>
        <translation>Image name</translation>
    </message>
    <message>
        <source>Datum a čas</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Šířka</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Výška</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>Zachovat proporce</source>
        <translation>Constrain proportions</translation>
    </message>
    <message>
        <source>Tisk...</source>
        <translation>Print...</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
