<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmCalibrate</name>
    <message>
        <source>Kalibrace</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>&amp;Délka čáry:</source>
        <translation>&amp;Line length:</translation>
    </message>
    <message>
        <source>&amp;Název:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>Čára na obrázku: %1</source>
        <translation>Line on the picture: %1</translation>
    </message>
    <message>
        <source>%1 µm na pixel při šířce %2 px</source>
        <translation>%1 µm per pixel at a width of %2 px</translation>
    </message>
</context>
</TS>
