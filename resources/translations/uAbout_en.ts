<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmAbout</name>
    <message>
        <source>O programu:</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Verze: 1.0</source>
        <translation>Version: 1.0</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
</context>
</TS>
