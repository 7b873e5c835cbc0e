; A known toolpath for the preview: a 40 x 40 square from the origin, then a full circle of
; radius 10 around X70 Y20, both cut 1 deep; the rapid moves between them are dashed.
N10 G90 G17 G21
N20 G0 X0 Y0 Z5
N30 G1 Z-1 F300
N40 X40
N50 Y40
N60 X0
N70 Y0
N80 G0 Z5
N90 X60 Y20
N100 G1 Z-1
N110 G2 X60 Y20 I10 J0
N120 G0 Z5
N130 M30
