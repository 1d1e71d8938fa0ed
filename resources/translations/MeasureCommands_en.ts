<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TMeasureCommands</name>
    <message>
        <source>&amp;Měření</source>
        <translation>&amp;Measure</translation>
    </message>
    <message>
        <source>&amp;Měřit vzdálenost</source>
        <translation>&amp;Measure distance</translation>
    </message>
    <message>
        <source>&amp;Kalibrovat podle obrázku...</source>
        <translation>&amp;Calibrate from picture...</translation>
    </message>
    <message>
        <source>&amp;Použít kalibraci na obrázek</source>
        <translation>&amp;Apply calibration to picture</translation>
    </message>
    <message>
        <source>&amp;Odstranit vybranou kalibraci</source>
        <translation>&amp;Remove selected calibration</translation>
    </message>
    <message>
        <source>&amp;Zobrazit měřítko</source>
        <translation>Show &amp;scale bar</translation>
    </message>
    <message>
        <source>&amp;Vložit měřítko do obrázku</source>
        <translation>&amp;Burn scale bar into picture</translation>
    </message>
    <message>
        <source>&amp;Tisknout s měřítkem</source>
        <translation>&amp;Print with scale bar</translation>
    </message>
    <message>
        <source>Kalibrace</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>Roh měřítka</source>
        <translation>Scale bar corner</translation>
    </message>
    <message>
        <source>Barva měřítka</source>
        <translation>Scale bar colour</translation>
    </message>
    <message>
        <source>Vpravo dole</source>
        <translation>Bottom right</translation>
    </message>
    <message>
        <source>Vlevo dole</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>Vpravo nahoře</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>Vlevo nahoře</source>
        <translation>Top left</translation>
    </message>
    <message>
        <source>Automaticky</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Bílá</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Černá</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>Bez kalibrace</source>
        <translation>No calibration</translation>
    </message>
</context>
</TS>
