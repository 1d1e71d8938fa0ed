<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmPelionControl</name>
    <message>
        <source>Ovládací panel digitálního fotoaparátu</source>
        <translation>Digital camera control panel</translation>
    </message>
    <message>
        <source>Připojit</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Připojit kameru</source>
        <translation>Connect camera</translation>
    </message>
    <message>
        <source>Živý obraz</source>
        <translation>Live image</translation>
    </message>
    <message>
        <source>Obnovit</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Obnovit živý obraz</source>
        <translation>Refresh live image</translation>
    </message>
    <message>
        <source>Smazat</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>Smazat paměťovou kartu</source>
        <translation>Erase memory card</translation>
    </message>
    <message>
        <source>Nastavení</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Vybrat profil Standard</source>
        <translation>Select standard profile</translation>
    </message>
    <message>
        <source>Mikroskop</source>
        <translation>Microscope</translation>
    </message>
    <message>
        <source>Vybrat profil Mikroskop</source>
        <translation>Select microscope profile</translation>
    </message>
    <message>
        <source>Makro</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>Vybrat profil Makro</source>
        <translation>Select macro profile</translation>
    </message>
    <message>
        <source>Vlastní</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Vybrat profil Vlastní</source>
        <translation>Select custom profile</translation>
    </message>
    <message>
        <source>     Nasnímat     </source>
        <translation>     Capture      </translation>
    </message>
    <message>
        <source>Nasnímat obrázek</source>
        <translation>Capture image</translation>
    </message>
    <message>
        <source>Celá obrazovka</source>
        <translation>    Fullscreen   </translation>
    </message>
    <message>
        <source>Zvětšit obraz na celou obrazovku</source>
        <translation>Show live image in fullscreen</translation>
    </message>
    <message>
        <source>Ostření</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>Pomůcka ostření: zvýraznění ostrých hran, míra ostrosti a lupa (F)</source>
        <translation>Focus aid: sharp edges highlighted, sharpness figure and loupe (F)</translation>
    </message>
    <message>
        <source>Expozice</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>Pomůcka expozice: histogram a přepálená místa (H)</source>
        <translation>Exposure aid: histogram and clipped highlights (H)</translation>
    </message>
    <message>
        <source>Barva zvýraznění</source>
        <translation>Highlight colour</translation>
    </message>
    <message>
        <source>Citlivost na hrany</source>
        <translation>Edge sensitivity</translation>
    </message>
    <message>
        <source>Lupa</source>
        <translation>Loupe</translation>
    </message>
    <message>
        <source>Měřit ostrost uprostřed</source>
        <translation>Measure sharpness in the centre</translation>
    </message>
    <message>
        <source>Vynulovat nejlepší hodnotu</source>
        <translation>Reset the best value</translation>
    </message>
    <message>
        <source>Červená</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Zelená</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Žlutá</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Modrá</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Bílá</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Vysoká</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Střední</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Nízká</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Vypnuta</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Snímek</source>
        <translation>Camera control</translation>
    </message>
    <message>
        <source>Kvalita</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Citlivost</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>Vyvážení bílé barvy</source>
        <translation>White balance</translation>
    </message>
    <message>
        <source>Režim blesku</source>
        <translation>Flash mode</translation>
    </message>
    <message>
        <source>Režim ostření</source>
        <translation>Focus mode</translation>
    </message>
    <message>
        <source>Měření expozice</source>
        <translation>Metering system</translation>
    </message>
    <message>
        <source>Korekce expozice</source>
        <translation>Exposure compensation</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Expoziční čas</source>
        <translation>Shutter speed</translation>
    </message>
    <message>
        <source>Clona</source>
        <translation>Aperture</translation>
    </message>
    <message>
        <source>Zaostření</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>Jas</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Kontrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Odstín</source>
        <translation>Hue</translation>
    </message>
    <message>
        <source>Sytost</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Okraje</source>
        <translation>Borders</translation>
    </message>
    <message>
        <source>Původní hodnoty</source>
        <translation>Default values</translation>
    </message>
    <message>
        <source>Auto </source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Vynucený</source>
        <translation>Fill-in</translation>
    </message>
    <message>
        <source>Vypnutý</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Redukce č. očí</source>
        <translation>Red-eye reduction</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Manuální</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Digitální QVM</source>
        <translation>Digital QVM</translation>
    </message>
    <message>
        <source>Bodové</source>
        <translation>Spot</translation>
    </message>
    <message>
        <source>Priorita času</source>
        <translation>Shutter priority</translation>
    </message>
    <message>
        <source>Priorita clony</source>
        <translation>Aperture priority</translation>
    </message>
    <message>
        <source>Záznam</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Záznam vzorku, názvy souborů a automatické ukládání (Ctrl+R)</source>
        <translation>Specimen record, file names and auto-save (Ctrl+R)</translation>
    </message>
</context>
</TS>
