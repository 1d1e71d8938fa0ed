<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmGraphConfig</name>
    <message>
        <source>Rozšířené nastavení</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>Nastavení</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&amp;Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Zobrazit dialog</source>
        <translation>Show dialog</translation>
    </message>
    <message>
        <source>Doporučená nastavení pro fotoaparáty NORVEK PELION:</source>
        <translation>Recommended settings for NORVEK PELION cameras:</translation>
    </message>
    <message>
        <source>V dialogu Video Capture filter vyberte video normu PAL (PAL-B)</source>
        <translation>In Video Capture Filter dialog select video format 
      (for PELION cameras select PAL-B)</translation>
    </message>
    <message>
        <source>V dialogu video Crossbar zvolte kompozitní vstup (Composite In)</source>
        <translation>In Video Crossbar dialog select video source 
      (Composite In)</translation>
    </message>
</context>
</TS>
