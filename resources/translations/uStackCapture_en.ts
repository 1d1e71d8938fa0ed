<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmStack</name>
    <message>
        <source>Skládání ostrosti</source>
        <translation>Focus stacking</translation>
    </message>
    <message>
        <source>&amp;Každé sejmutí přidat do série</source>
        <translation>&amp;Each capture adds to the series</translation>
    </message>
    <message>
        <source>&amp;Sejmout sérii</source>
        <translation>&amp;Take series</translation>
    </message>
    <message>
        <source>&amp;Zarovnat snímky</source>
        <translation>&amp;Align the pictures</translation>
    </message>
    <message>
        <source>Vypněte u fotoaparátu pevně na stojanu: snímky pak zůstanou ostřejší.</source>
        <translation>Turn off for a camera fixed to its stand: the pictures then stay sharper.</translation>
    </message>
    <message>
        <source>S&amp;ložit</source>
        <translation>&amp;Fuse</translation>
    </message>
    <message>
        <source>&amp;Nová série</source>
        <translation>&amp;New series</translation>
    </message>
    <message>
        <source>Ostření od:</source>
        <translation>Focus from:</translation>
    </message>
    <message>
        <source>do:</source>
        <translation>to:</translation>
    </message>
    <message>
        <source>Snímků:</source>
        <translation>Shots:</translation>
    </message>
    <message>
        <source>Snímků v sérii: %1</source>
        <translation>Pictures in the series: %1</translation>
    </message>
    <message>
        <source>Snímám sérii...</source>
        <translation>Taking the series...</translation>
    </message>
    <message>
        <source>Zastavit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Skládám...</source>
        <translation>Fusing...</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmPelionControl</name>
    <message>
        <source>Skládání ostrosti (Ctrl+K)</source>
        <translation>Focus stacking (Ctrl+K)</translation>
    </message>
    <message>
        <source>Série: %1</source>
        <translation>Stack: %1</translation>
    </message>
    <message>
        <source>Série</source>
        <translation>Stack</translation>
    </message>
</context>
</TS>
