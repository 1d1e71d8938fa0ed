<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmProgress</name>
    <message>
        <source>Postup</source>
        <translation>Progress</translation>
    </message>
</context>
</TS>
