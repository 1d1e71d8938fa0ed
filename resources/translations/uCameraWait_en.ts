<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmCameraWait</name>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
