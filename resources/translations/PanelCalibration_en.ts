<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TPanelCalibration</name>
    <message>
        <source>Bez kalibrace</source>
        <translation>No calibration</translation>
    </message>
    <message>
        <source>Kalibrace, se kterou se snímky pořizují</source>
        <translation>The calibration captures are taken with</translation>
    </message>
</context>
</TS>
