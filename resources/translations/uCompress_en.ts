<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmCompress</name>
    <message>
        <source>Kvalita obrázku</source>
        <translation>Image quality</translation>
    </message>
    <message>
        <source>Kompresní faktor:</source>
        <translation>Compression factor:</translation>
    </message>
    <message>
        <source>Nízká kvalita,  
vysoká komprese</source>
        <translation>Low quality,  
high compression</translation>
    </message>
    <message>
        <source>Vysoká kvalita,  
nízká komprese</source>
        <translation>High quality,
Low compression</translation>
    </message>
    <message>
        <source>Výsledná velikost:</source>
        <translation>Compressed size:</translation>
    </message>
    <message>
        <source>S&amp;počítat</source>
        <translation>C&amp;alculate</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <source>&amp;Strono</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
</TS>
