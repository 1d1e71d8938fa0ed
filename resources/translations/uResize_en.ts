<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmResize</name>
    <message>
        <source>Velikost obrázku</source>
        <translation>Resize</translation>
    </message>
    <message>
        <source>Původní velikost</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>Nová velikost</source>
        <translation>New size</translation>
    </message>
    <message>
        <source>Šířka:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Výška:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>obr. bodů</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>zachovat proporce</source>
        <translation>Constrain proportions</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>&amp;Storno</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
