<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TLiveImageControls</name>
    <message>
        <source>Zařízení</source>
        <translation>Capture device</translation>
    </message>
    <message>
        <source>TV Formát</source>
        <translation>Video format</translation>
    </message>
    <message>
        <source>Vstup</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Kompozitní</source>
        <translation>Composite</translation>
    </message>
    <message>
        <source>S-Video</source>
        <translation>S-Video</translation>
    </message>
</context>
</TS>
